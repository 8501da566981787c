#!/usr/bin/env python3
"""Reads the lean timing program's JSON, one file per build, and writes the
report: one table per build of every case's multiples over the plain loop,
the targets of each build (target / measured / met), and the data files the
chart is drawn from.

usage: bench_report.py OUT_DIR BUILD=RESULTS.json [BUILD=RESULTS.json ...]
BUILD is linux-x86-64, linux-x86, windows-x64 or windows-x86. Writes
OUT_DIR/report.md, OUT_DIR/summary.md (the targets alone), OUT_DIR/count.dat
and OUT_DIR/floor.dat, and prints the report.
"""

import json
import subprocess
import sys
from collections import OrderedDict

BUILDS = ["linux-x86-64", "linux-x86", "windows-x64", "windows-x86", "linux-arm64"]
# Builds whose programs ran under an emulator: their timings are not the
# hardware's, only the multiples of rows timed in the same run mean something.
EMULATED = {"linux-arm64": "qemu-user"}
# A 32-bit build is held against the 64-bit build of its own system.
PEER = {"linux-x86": "linux-x86-64", "windows-x86": "windows-x64"}
# The module's rows; each row's baseline is the plain loop's row of the same
# name, "<row>_plain".
METHODS = ["CountFields", "NthField_last", "NthField_middle", "BackField_one", "NextField_walk", "BackField_walk"]
ENGINES = ["engine_serial", "engine_sse2", "engine_avx2", "engine_neon"]
TWO_BYTE_CASES = ["csv_comma_space/64KiB", "adversarial_aaaa_ab/64KiB", "sparse_sep2/64KiB"]
WALK_CASE = "walk_16_byte_fields/1MiB"


class Results:
    """One build's results: case -> row -> seconds per iteration, in the
    program's order, with each case's occurrence count and the context."""

    def __init__(self, path):
        with open(path) as f:
            data = json.load(f)
        self.context = data["context"]
        self.cases = OrderedDict()
        self.occurrences = {}
        self.errors = []
        for bench in data["benchmarks"]:
            case, _, row = bench["name"].rpartition("/")
            if bench.get("error_occurred"):
                self.errors.append(f"{bench['name']}: {bench.get('error_message', 'error')}")
                continue
            self.cases.setdefault(case, {})[row] = bench["real_time"] * 1e-9
            self.occurrences[case] = bench.get("occurrences")

    def seconds(self, case, row):
        return self.cases.get(case, {}).get(row)

    def ratio(self, case, row, base):
        """How many times faster `row` ran than `base` on the same case."""
        a, b = self.seconds(case, row), self.seconds(case, base)
        return b / a if a and b else None

    def multiple(self, case, row):
        """A module row (or an engine) as a multiple of its plain loop."""
        return self.ratio(case, row, "CountFields_plain" if row.startswith("engine_") else row + "_plain")

    def module_rows(self):
        """(case/row, multiple) for every module row measured."""
        for case, rows in self.cases.items():
            for row in METHODS:
                if row in rows:
                    yield f"{case}/{row}", self.multiple(case, row)


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}x"


def worst(pairs):
    pairs = [(name, value) for name, value in pairs if value is not None]
    return min(pairs, key=lambda p: p[1]) if pairs else (None, None)


def table(results):
    memmem = any("memmem_loop" in rows for rows in results.cases.values())
    head = ["case", "sep found", "CountFields GB/s"] + [m.replace("_", " ") for m in METHODS]
    engines = [e for e in ENGINES if any(e in rows for rows in results.cases.values())]
    head += (["CountFields vs memmem"] if memmem else []) + [e.replace("engine_", "") for e in engines]
    head += ["CountFields of read-only"]
    lines = ["| " + " | ".join(head) + " |", "|---|" + "---:|" * (len(head) - 1)]
    for case, rows in results.cases.items():
        size = case.rpartition("/")[2]
        nbytes = int(size[:-3]) * (1 << 20 if size.endswith("MiB") else 1 << 10)
        speed = f"{nbytes / rows['CountFields'] / 1e9:.2f}" if "CountFields" in rows else "-"
        cells = [case, str(results.occurrences.get(case, "-")), speed]
        cells += [fmt(results.multiple(case, m)) for m in METHODS]
        if memmem:
            cells.append(fmt(results.ratio(case, "CountFields", "memmem_loop")))
        cells += [fmt(results.multiple(case, e)) for e in engines]
        ceiling = results.ratio(case, "CountFields", "read_only")
        cells.append("-" if ceiling is None else f"{ceiling * 100:.0f}%")
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def targets(build, results, every):
    """(target, measured, met) for each target that applies to the build."""
    checks = []

    def check(text, value, bound, at_least=True, shown=fmt, where=None):
        if value is None:
            checks.append((text, "not measured", False))
            return
        measured = shown(value) + (f" ({where})" if where else "")
        checks.append((text, measured, value >= bound if at_least else value <= bound))

    rows = list(results.module_rows())
    name, value = worst(rows)
    below = sum(1 for _, v in rows if v is not None and v < 1.0)
    check(f"floor: every module row >= 1.0x its plain loop (worst of {len(rows)}; {below} below 1.0x)", value, 1.0,
          where=name)
    if build == "linux-x86-64":
        absent = [c for c, n in results.occurrences.items() if n == 0]
        name, value = worst((c, results.ratio(c, "CountFields", "memmem_loop")) for c in absent)
        check(f"CountFields >= the memmem loop where the separator does not occur (worst of {len(absent)} cases)",
              value, 1.0, where=name)
    if build in PEER:
        name, value = worst((c, results.multiple(c, "CountFields")) for c in TWO_BYTE_CASES)
        check("two-byte separators: CountFields >= 5x the plain loop (worst of " + ", ".join(TWO_BYTE_CASES) + ")",
              value, 5.0, where=name)
    for walk in ["NextField_walk", "BackField_walk"]:
        a, b = results.seconds(WALK_CASE, walk), results.seconds(WALK_CASE, "find_split")
        check(f"{WALK_CASE}: {walk} time <= 1.5x the find split's", a / b if a and b else None, 1.5, at_least=False)
    if build in PEER:
        peer = every.get(PEER[build])
        if peer is None:
            checks.append((f"every row >= 70% of {PEER[build]}'s multiple", f"{PEER[build]} not run", False))
        else:
            kept = []
            for row, value in rows:
                case, _, method = row.rpartition("/")
                theirs = peer.multiple(case, method)
                kept.append((row, value / theirs if value and theirs else None))
            name, value = worst(kept)
            check(f"every row >= 70% of {PEER[build]}'s multiple over its plain loop (worst)", value, 0.7,
                  shown=lambda v: f"{v * 100:.0f}%", where=name)
    # The 64-bit ARM build is held to x86-64's multiples, under emulation.
    if build in ("linux-x86-64", "linux-arm64"):
        checks += headline(results)
    return checks


def headline(results):
    """Today's headline figures on x86-64, each a multiple of its baseline."""
    checks = []
    for case in results.cases:
        kind, _, size = case.partition("/")
        if kind.startswith("one_in_") and size.endswith("MiB"):
            v = results.ratio(case, "CountFields", "read_only")
            checks.append((f"{case}: CountFields >= 75% of the read-only pass",
                           "-" if v is None else f"{v * 100:.0f}%", v is not None and v >= 0.75))
        if (kind.startswith("one_in_") and size.endswith("KiB")) or kind.startswith("csv"):
            bound = 5 if kind.startswith("csv") else 10
            v = results.multiple(case, "CountFields")
            checks.append((f"{case}: CountFields >= {bound}x the plain loop", fmt(v, 1), v is not None and v >= bound))
        if kind.startswith(("one_in_", "csv", "adversarial")):
            v = results.ratio(case, "CountFields", "NthField_last")
            checks.append((f"{case}: NthField of the last field time <= 1.2x CountFields'", fmt(v),
                           v is not None and v <= 1.2))
    v = results.ratio(WALK_CASE, "NextField_walk", "BackField_walk")
    checks.append((f"{WALK_CASE}: BackField walk time <= 1.2x the NextField walk's", fmt(v), v is not None and v <= 1.2))
    return checks


def cpu_model():
    """lscpu's model name, with family and model, and the hypervisor if any."""
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return "unknown"
    fields = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        fields.setdefault(key.strip(), value.strip())
    model = fields.get("Model name", "unknown")
    if "CPU family" in fields and "Model" in fields:
        model += f" (family {fields['CPU family']}, model {fields['Model']})"
    if "Hypervisor vendor" in fields:
        model += f", under {fields['Hypervisor vendor']}"
    return model


def chart_data(path, every, value):
    """One line a case, one column a build: value(results, case)."""
    cases = list(OrderedDict.fromkeys(c for r in every.values() for c in r.cases))
    with open(path, "w") as f:
        f.write("case\t" + "\t".join(every) + "\n")
        for case in cases:
            cells = [value(r, case) for r in every.values()]
            f.write(case + "\t" + "\t".join("-" if v is None else f"{v:.4f}" for v in cells) + "\n")


def main():
    if len(sys.argv) < 3 or any("=" not in a for a in sys.argv[2:]):
        sys.exit(__doc__)
    out = sys.argv[1]
    given = dict(a.split("=", 1) for a in sys.argv[2:])
    every = OrderedDict((b, Results(given[b])) for b in BUILDS if b in given)
    intro = [f"CPU: {cpu_model()}. Each figure is a multiple of the plain byte loop making the same host calls, "
             "timed in the same run (higher is faster); the memmem and read-only columns compare CountFields "
             "with those.", ""]
    report, summary = list(intro), list(intro)
    for build, results in every.items():
        c = results.context
        about = [f"{c.get('pointer_bits')}-bit, scan engine chosen: {c.get('scan_engine')}, run {c.get('date')}: "
                 f"medians of {c.get('runs')} interleaved runs, each sample at least {c.get('min_time')} s.", ""]
        if build in EMULATED:
            about += [f"**Emulated** by {EMULATED[build]} on this x86-64 machine: these timings are not the "
                      "hardware's. Each multiple compares two rows timed in the same emulated run, which is "
                      "all they say.", ""]
        target_lines = ["| target | measured | met |", "|---|---|---|"]
        target_lines += [f"| {t} | {m} | {'yes' if ok else '**no**'} |" for t, m, ok in targets(build, results, every)]
        target_lines += [f"| a wrong answer: {e} | - | **no** |" for e in results.errors]
        # The README holds the summary inside its Benchmarks section, a level down.
        report += [f"## {build}", ""] + about + target_lines + [""] + table(results) + [""]
        summary += [f"### {build}", ""] + about + target_lines + [""]
    summary.append("Every case and multiple: [docs/bench-report.md](docs/bench-report.md).")
    with open(f"{out}/report.md", "w") as f:
        f.write("\n".join(report) + "\n")
    with open(f"{out}/summary.md", "w") as f:
        f.write("\n".join(summary) + "\n")
    chart_data(f"{out}/count.dat", every, lambda r, case: r.multiple(case, "CountFields"))
    chart_data(f"{out}/floor.dat", every,
               lambda r, case: worst((m, r.multiple(case, m)) for m in METHODS)[1])
    sys.stdout.write("\n".join(report) + "\n")


if __name__ == "__main__":
    main()
