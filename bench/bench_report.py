#!/usr/bin/env python3
"""Reads scan_bench's JSON output and writes the report: a table of each
case's throughput with its ratios to the baselines of the same run, the
targets met or missed, and the data files the chart is drawn from.

usage: bench_report.py RESULTS.json OUT_DIR
writes OUT_DIR/report.md, OUT_DIR/count.dat, OUT_DIR/walk.dat and prints the
report.
"""

import json
import subprocess
import sys
from collections import OrderedDict

# host_copy_last_field is left out of the table (its time is not a pass over
# the source) and shown beside the NthField target instead.
COUNT_ROWS = ["CountFields", "NthField_last", "engine_avx2", "engine_sse2", "engine_serial",
              "literal_loop", "memchr_loop", "find_split", "read_only"]
WALK_ROWS = ["NextField_walk", "BackField_walk", "find_split", "read_only"]
CHART_COUNT = ["CountFields", "NthField_last", "engine_sse2", "literal_loop", "memchr_loop", "find_split",
               "read_only"]


def load(path):
    with open(path) as f:
        data = json.load(f)
    results = OrderedDict()  # case -> {impl: (bytes per second, seconds per iteration)}
    for bench in data["benchmarks"]:
        # With repetitions only the median counts; a single run counts as is.
        if bench.get("run_type") == "aggregate" and bench.get("aggregate_name") != "median":
            continue
        name = bench.get("run_name", bench["name"])
        case, _, impl = name.rpartition("/")
        seconds = bench["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[bench["time_unit"]]
        results.setdefault(case, {})[impl] = (bench["bytes_per_second"], seconds)
    # Repetitions run in random order: report the cases in a fixed one.
    kinds = ["one_in_16", "one_in_256", "csv", "adversarial", "walk"]

    def order(case):
        kind, _, size = case.partition("/")
        rank = next((i for i, k in enumerate(kinds) if kind.startswith(k)), len(kinds))
        return (size.endswith("MiB"), rank, case)

    return data["context"], OrderedDict(sorted(results.items(), key=lambda item: order(item[0])))


def gbps(value):
    return value / 1e9


def ratio(results, case, impl, base):
    """How many times faster impl ran than base on the same case."""
    row = results[case]
    if impl not in row or base not in row:
        return None
    return row[base][1] / row[impl][1]


def fmt_ratio(value, percent=False):
    if value is None:
        return "-"
    return f"{value * 100:.0f}%" if percent else f"{value:.2f}x"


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


def table(results):
    lines = ["| case | what | GB/s | vs literal loop | vs memchr loop | vs find split | of read-only |",
             "|---|---|---:|---:|---:|---:|---:|"]
    for case, row in results.items():
        order = WALK_ROWS if case.startswith("walk") else COUNT_ROWS
        for impl in order:
            if impl not in row:
                continue
            lines.append("| {} | {} | {:.2f} | {} | {} | {} | {} |".format(
                case, impl, gbps(row[impl][0]),
                fmt_ratio(ratio(results, case, impl, "literal_loop")),
                fmt_ratio(ratio(results, case, impl, "memchr_loop")),
                fmt_ratio(ratio(results, case, impl, "find_split")),
                fmt_ratio(ratio(results, case, impl, "read_only"), percent=True)))
    return lines


def targets(results):
    """(description, measured, met) for every target that applies."""
    checks = []

    def check(case, text, value, bound, at_least, shown):
        if value is None:
            checks.append((f"{case}: {text}", "not measured", False))
            return
        met = value >= bound if at_least else value <= bound
        checks.append((f"{case}: {text}", shown(value), met))

    for case in results:
        if case.startswith("walk"):
            row = results[case]
            if "NextField_walk" in row and "find_split" in row:
                check(case, "NextField walk time <= 1.5x the find split's",
                      row["NextField_walk"][1] / row["find_split"][1], 1.5, False, lambda v: f"{v:.2f}x")
            if "BackField_walk" in row and "NextField_walk" in row:
                check(case, "BackField walk time <= 1.2x the NextField walk's",
                      row["BackField_walk"][1] / row["NextField_walk"][1], 1.2, False, lambda v: f"{v:.2f}x")
            continue
        kind, _, size = case.partition("/")
        if kind.startswith("one_in_") and size.endswith("MiB"):
            check(case, "CountFields >= 75% of the read-only pass",
                  ratio(results, case, "CountFields", "read_only"), 0.75, True, lambda v: f"{v * 100:.0f}%")
        if kind.startswith("one_in_") and size.endswith("KiB"):
            check(case, "CountFields >= 10x the literal loop",
                  ratio(results, case, "CountFields", "literal_loop"), 10, True, lambda v: f"{v:.1f}x")
        if kind.startswith("csv"):
            check(case, "CountFields >= 5x the literal loop",
                  ratio(results, case, "CountFields", "literal_loop"), 5, True, lambda v: f"{v:.1f}x")
        if kind.startswith("adversarial"):
            check(case, "CountFields >= 0.9x the literal loop",
                  ratio(results, case, "CountFields", "literal_loop"), 0.9, True, lambda v: f"{v:.1f}x")
        row = results[case]
        if "NthField_last" in row and "CountFields" in row:
            # Beside the ratio, the host building the field alone, on the
            # same scale: for a source of one field it is a copy of all of it.
            copy = row.get("host_copy_last_field", (0, 0.0))[1] / row["CountFields"][1]
            check(case, "NthField of the last field time <= 1.2x CountFields'",
                  row["NthField_last"][1] / row["CountFields"][1], 1.2, False,
                  lambda v, copy=copy: f"{v:.2f}x (the host's copy of the field alone: {copy:.2f}x)")
    return checks


def chart_data(results, path, impls, cases):
    with open(path, "w") as f:
        f.write("case\t" + "\t".join(impls) + "\n")
        for case in cases:
            values = [f"{gbps(results[case][i][0]):.4f}" if i in results[case] else "-" for i in impls]
            f.write(case + "\t" + "\t".join(values) + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    context, results = load(sys.argv[1])
    out = sys.argv[2]
    lines = [f"CPU: {cpu_model()} ({context.get('num_cpus')} logical CPUs, "
             f"{context.get('mhz_per_cpu')} MHz as reported); scan engine chosen: {context.get('scan_engine')}; "
             f"run {context.get('date')}.", ""]
    target_lines = ["| target | measured | met |", "|---|---:|---|"]
    for text, measured, met in targets(results):
        target_lines.append(f"| {text} | {measured} | {'yes' if met else '**no**'} |")
    report = "\n".join(lines + table(results) + [""] + target_lines) + "\n"
    with open(f"{out}/report.md", "w") as f:
        f.write(report)
    # The README carries the targets alone; the full table is in docs/.
    summary = "\n".join(lines + target_lines + ["", "Every case and ratio: [docs/bench-report.md](docs/bench-report.md)."])
    with open(f"{out}/summary.md", "w") as f:
        f.write(summary + "\n")
    count_cases = [c for c in results if not c.startswith("walk")]
    walk_cases = [c for c in results if c.startswith("walk")]
    chart_data(results, f"{out}/count.dat", CHART_COUNT, count_cases)
    chart_data(results, f"{out}/walk.dat", WALK_ROWS, walk_cases)
    sys.stdout.write(report)


if __name__ == "__main__":
    main()
