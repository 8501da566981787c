#!/usr/bin/env python3
"""Reads bench/compare's runs (OUT_DIR/base-N.json and OUT_DIR/here-N.json,
one pair a round) and prints, per row of the earlier suite, each side's
multiple over its baseline (the median over the rounds), the change in
percent, how far each side's own rounds spread (the noise), and how the
row's own time and its baseline's moved.

usage: compare.py COMMIT OUT_DIR
"""

import glob
import json
import statistics
import sys

LOSS = 5.0  # percent a row may lose before it is marked


def measured(path):
    """(case/row) -> (multiple over the row's baseline, the row's time, the
    baseline's time); the baseline is the plain loop for a counting case, the
    find split for a walk."""
    with open(path) as f:
        benches = json.load(f)["benchmarks"]
    times = {}
    for b in benches:
        if not b.get("error_occurred"):
            times[b["name"]] = b["real_time"]
    out = {}
    for name, t in times.items():
        case, _, row = name.rpartition("/")
        walk = row.endswith("_walk")
        if not (walk or row in ("CountFields", "NthField_last") or row.startswith("engine_")):
            continue
        base = times.get(f"{case}/{'find_split' if walk else 'literal_loop'}")
        if base:
            out[name] = (base / t, t, base)
    return out


def change(before, after):
    """after against before, in percent."""
    return (after / before - 1) * 100


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    commit, out = sys.argv[1:]
    sides = {}
    for side in ("base", "here"):
        runs = [measured(p) for p in sorted(glob.glob(f"{out}/{side}-*.json"))]
        sides[side] = {name: [r[name] for r in runs if name in r] for name in runs[0]} if runs else {}
    rows = [n for n in sides["base"] if n in sides["here"]]
    print(f"Multiples over each row's baseline, medians of {len(glob.glob(f'{out}/base-*.json'))} rounds; "
          f"{commit} against the current tree. Spread: (largest - smallest) / median of one side's rounds. "
          "The last two columns are the change of the row's own time and of its baseline's (negative: "
          "faster now): a baseline that moved moves the multiple with it.\n")
    print(f"| row | {commit} | now | change | spread {commit} | spread now | row's time | baseline's time |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    changes, spreads = [], []
    for name in rows:
        a, b = sides["base"][name], sides["here"][name]
        ma, mb = (statistics.median(m for m, _, _ in side) for side in (a, b))
        ta, tb = (statistics.median(t for _, t, _ in side) for side in (a, b))
        ba, bb = (statistics.median(t for _, _, t in side) for side in (a, b))
        sa, sb = ((max(m for m, _, _ in side) - min(m for m, _, _ in side)) / med * 100
                  for side, med in ((a, ma), (b, mb)))
        changes.append((change(ma, mb), name))
        spreads += [sa, sb]
        mark = f" **lost more than {LOSS:.0f}%**" if change(ma, mb) < -LOSS else ""
        print(f"| {name} | {ma:.2f}x | {mb:.2f}x | {change(ma, mb):+.1f}%{mark} | {sa:.1f}% | {sb:.1f}% | "
              f"{change(ta, tb):+.1f}% | {change(ba, bb):+.1f}% |")
    if changes:
        worst = min(changes)
        print(f"\nrows: {len(rows)}; worst change {worst[0]:+.1f}% ({worst[1]}); "
              f"median absolute change {statistics.median(abs(c) for c, _ in changes):.1f}%; "
              f"median spread {statistics.median(spreads):.1f}%; "
              f"rows losing more than {LOSS:.0f}%: {sum(1 for c, _ in changes if c < -LOSS)}")


if __name__ == "__main__":
    main()
