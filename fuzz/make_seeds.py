#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the methods' worked
examples, in the layout fuzz_input.h describes. Run from the repository root;
the seeds are kept in fuzz/corpus/ and rewritten by running this again."""
import hashlib
import pathlib
import struct

TAG7 = 2 << 3
BEFORE = 0x04
RAW = 0x80
TRIM = 0x40
OLD = 0x20


def seed(flags, first=0, second=0, separator=b"", source=b""):
    return bytes([flags]) + struct.pack("<ii", first, second) + bytes([len(separator)]) + separator + source


PAIRS = [
    (b"a,b,c", b","), (b"a,", b","), (b",", b","), (b",,,", b","), (b",,,", b",,"), (b",,,,", b",,"),
    (b"aaa", b"aa"), (b"aaaa", b"aa"), (b"ab", b"abc"), (b"abc", b"abc"), (b"aab", b"ab"),
    (b"aabab", b"ab"), (b"aaab", b"aab"), (b"x;;,y", b";,"), (b"x;a;;y", b";;"), (b"a,b;", b";;"),
    (b"AbA", b"a"), (b"\x00\x80\xff\x80", b"\x80"), (b"a::b::c", b"::"), (b"xaab", b"ab"), (b"abb", b"ab"),
    (b" x , y ", b","), (b"a,   ,c", b","), (b"a,\tb ,c", b","), (b"a<>b<>c", b"<>"), (b"", b","),
    (b"abc", b""),
]

corpora = {
    "bytes": [
        seed(TAG7, 1, 5, source=b"Hello"), seed(TAG7, 5, 1, source=b"Hello"),
        seed(TAG7 | RAW, 1, 4, source=b"\x00\x41\x61\xff\x80\x7a"),
        seed(TAG7 | RAW, 6, 2, source=b"\x00\x41\x61\xff\x80\x7a"),
        seed(0x01 | RAW, 1, 1), seed(RAW, 1, 5, source=b"A"), seed(RAW, -1, 0x7FFFFFFF, source=b"abc"),
        seed(TAG7 | BEFORE | RAW, 0, 4, source=b"abc"),
        seed(TAG7, 0, 0, source=b"  abc  "), seed(3 << 3, 0, 0, source=b" \t a \t "),
        seed(1 << 3, 0, 0, source=b" \xa0x\xa0 "), seed(TAG7, 0, 0, source=b"   "),
    ],
    "fields": [seed(TAG7 | RAW, n, 0, sep, src) for src, sep in PAIRS for n in (1, 2, 3)]
    + [seed(TAG7 | RAW, 0x7FFFFFFF, 0, b",", b"a,b,c"), seed(0x01 | RAW, 1, 0, b","), seed(0x02 | RAW, 1, 0, b"", b"abc")],
    "walks": [seed(TAG7 | RAW, 0, 0, sep, src) for src, sep in PAIRS]
    + [seed(TAG7 | RAW | TRIM, -1, 0, b",", b" x , y "), seed(TAG7 | RAW | OLD, -7, 0, b",", b"a,b,c"),
       seed(TAG7 | RAW, 2, 0, b"::", b"a::b"), seed(TAG7 | RAW | BEFORE, 6, 0, b",", b"a,b,c"),
       seed(TAG7 | RAW | TRIM, 0, 0, b",", b"   ,b"), seed(TAG7 | RAW | TRIM, -1, 0, b",", b"a,   ")],
}


def engines_seed(separator, number, *ops):
    """fuzz_engines: the separator, a number, then (op, n) pairs building the source."""
    return bytes([len(separator)]) + struct.pack("<i", number) + separator + bytes(b for pair in ops for b in pair)


corpora["engines"] = [
    engines_seed(b"aab", 7, (1 | 5 << 3, 200), (2, 3), (4 | 4 << 3, 255), (5, 0), (2, 0)),
    engines_seed(b"-" * 15 + b"|", 1, (1 | 6 << 3, 255), (2, 1), (4 | 7 << 3, 100), (3 | 9 << 3, 40), (2, 0)),
    engines_seed(b"ab", 3, (1 | 7 << 3, 255), (4 | 6 << 3, 200), (6 | 31 << 3, 255), (2, 15)),
    engines_seed(b",", 300, (2, 15), (4 | 2 << 3, 255), (2, 15), (1 | 7 << 3, 255)),
    engines_seed(b"abcab", 2, (3 | 4 << 3, 50), (2, 0), (4 | 5 << 3, 30), (5, 0), (3 | 1 << 3, 9), (2, 1)),
    engines_seed(b"ab" * 20, 5, (3 | 1 << 3, 30), (2, 0), (4 | 7 << 3, 255), (1 | 7 << 3, 200), (2, 2)),
    engines_seed(b"\r\n\r\n", 9, (0, 9), b"a\r\nb\r\n\r\nc", (4 | 3 << 3, 255), (2, 4)),
]

root = pathlib.Path("fuzz/corpus")
for name, seeds in corpora.items():
    folder = root / name
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for data in seeds:
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)
    print(f"{name}: {len(seeds)} seeds")
