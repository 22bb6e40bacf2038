#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints a Google Benchmark JSON result of bmpdec_bench as a markdown table, one line per image
and delivery with a column for each format and scale (1, 4, 13) the run measured: million source
pixels per second and, in brackets, the decode time as a multiple of a memcpy of the same input
bytes; then the time per decode of the claimed-size headers."""
import json
import sys

FORMATS = ["rgb888", "rgb565", "rgb555", "rgb666"]


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    cells = {}
    order = []
    memcpy = {}
    claimed = []
    for run in runs:
        if run.get("error_occurred"):
            print(f"{run['name']}: {run.get('error_message', 'failed')}", file=sys.stderr)
            continue
        parts = run["name"].split("/")
        if parts[0] == "BM_memcpy":
            memcpy[parts[1]] = run["items_per_second"]
            continue
        if parts[0] == "BM_claimed_size":
            claimed.append((parts[1], run["real_time"], run["time_unit"], run.get("photo_ratio")))
            continue
        if parts[0] != "BM_decode":
            continue
        kind, fmt, scale, delivery = parts[1:5]
        key = (kind, delivery)
        if key not in cells:
            cells[key] = {}
            order.append(key)
        cells[key][(fmt, scale)] = (run["items_per_second"], run.get("memcpy_ratio"))

    cols = [(f, s) for s in ("s1", "s4", "s13") for f in FORMATS
            if any((f, s) in measured for measured in cells.values())]
    print("| image | delivery | " + " | ".join(f"{f} {s}" for f, s in cols) + " |")
    print("|---|---|" + "---|" * len(cols))
    for kind, delivery in order:
        row = []
        for col in cols:
            v = cells[(kind, delivery)].get(col)
            row.append("" if v is None else f"{v[0] / 1e6:.0f} ({v[1]:.2f}x)")
        print(f"| {kind} | {delivery} | " + " | ".join(row) + " |")
    print()
    print("Mpixel/s (decode time / memcpy time of the same input bytes).")
    if memcpy:
        print("memcpy alone, Mpixel/s: " +
              ", ".join(f"{k} {v / 1e6:.0f}" for k, v in memcpy.items()))
    for name, time, unit, ratio in claimed:
        print(f"claimed size {name}, fit to 320 x 240: {time:.1f} {unit} per decode"
              + ("" if ratio is None else f" ({ratio:.2f}x the photo's decode to the same size)"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_results.json")
