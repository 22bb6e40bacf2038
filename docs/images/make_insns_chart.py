#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the README's chart of instructions per source pixel from the benchmark's table, the
markdown that `bench/count_insns.sh` prints (kept in docs/images/insns-per-pixel.md): one bar per
case and machine for whole-file delivery, a thin bar for 4 KiB delivery, and the target as a tick.
The benchmark measures bmpdec alone (no other decoder), so the chart compares its cases: depth,
output format and scale, on x86-64 and on ARMv6.

usage: make_insns_chart.py TABLE.md OUT.png        (needs python3-matplotlib)"""
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def tables(text):
    """{machine heading: [(case, target or None, whole, 4 KiB)]} from count_insns.sh's output."""
    out, machine, header = {}, None, None
    for line in text.splitlines():
        heading = re.match(r"^### ([^\s,]+)", line)
        if heading:
            machine, header = heading.group(1), None
            out[machine] = []
        elif line.startswith("| case") and machine:
            header = [c.strip() for c in line.strip("|").split("|")]
            if "whole file" not in header:  # the spread over content variations: not charted
                del out[machine]
                machine, header = None, None
        elif line.startswith("| ") and header and not line.startswith("|---"):
            cells = dict(zip(header, (c.strip() for c in line.strip("|").split("|"))))
            target = cells["target"].replace("<=", "").strip()
            out[machine].append((cells["case"], float(target) if target != "-" else None,
                                 float(cells["whole file"]), float(cells["4 KiB chunks"])))
    return out


def main(table, out):
    with open(table) as f:
        data = tables(f.read())
    if len(data) == 0:
        sys.exit(f"{table}: no table of count_insns.sh found")
    machines = list(data)
    cases = [c[0] for c in data[machines[0]]]
    colours = ["#3b6ea5", "#d9822b", "#5a9e4b"]
    fig, ax = plt.subplots(figsize=(9, 0.42 * len(cases) + 1.6), dpi=100)
    band = 0.8 / len(machines)
    for m, machine in enumerate(machines):
        rows = {c[0]: c for c in data[machine]}
        for i, case in enumerate(cases):
            if case not in rows:
                continue
            _, target, whole, chunked = rows[case]
            y = i - 0.4 + band * (m + 0.5)
            ax.barh(y, whole, height=band * 0.9, color=colours[m % 3], label=machine if i == 0 else None)
            ax.barh(y, chunked, height=band * 0.25, color="black", alpha=0.35,
                    label="4 KiB delivery" if i == 0 and m == 0 else None)
            if target is not None:
                ax.plot([target, target], [y - band * 0.45, y + band * 0.45], color="crimson", lw=2,
                        label="target" if i == 0 and m == 0 else None)
            ax.text(max(whole, chunked, target or 0) + 0.2, y, f"{whole:.2f}", va="center", fontsize=7)
    ax.set_yticks(range(len(cases)))
    ax.set_yticklabels(cases, fontsize=8)
    ax.invert_yaxis()
    ax.set_xlabel("instructions per source pixel, 4000 x 3000 image (fewer is better)", labelpad=2)
    ax.xaxis.set_label_position("top")
    ax.set_title("bmpdec: instructions per pixel by depth, output format and scale (sN)", fontsize=10)
    ax.grid(axis="x", alpha=0.3)
    ax.legend(fontsize=8, loc="upper center", bbox_to_anchor=(0.5, -0.07), ncol=4, frameon=False)
    fig.tight_layout()
    fig.savefig(out, metadata={"Software": None})


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
