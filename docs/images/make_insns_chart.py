#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the README's chart of instructions per source pixel from the benchmark's table, the
markdown that `bench/count_insns.sh` prints (kept in docs/images/insns-per-pixel.md): a panel per
machine on a log axis (the cases run from 0.25 to over 40), the cases grouped by scale, each with
a bar for whole-file delivery, a lighter one below it for 4 KiB delivery, and the target as a
tick. The benchmark measures bmpdec alone (no other decoder), so the chart compares its cases:
depth, output format and scale, on x86-64 and on ARMv6.

usage: make_insns_chart.py TABLE.md OUT.png        (needs python3-matplotlib)"""
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402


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


SCALES = [("s1", "scale 1"), ("s4", "scale 4 (4000 x 3000 fit to 1000 x 750)"),
          ("s13", "scale 13 (fit to 320 x 240)")]


def grouped(cases):
    """The cases in table order within each scale, scale 1 first: [(heading, [case])]."""
    groups = []
    for suffix, heading in SCALES:
        members = [c for c in cases if c.endswith("-" + suffix)]
        if members:
            groups.append((heading, members))
    rest = [c for c in cases if not any(c in m for _, m in groups)]
    if rest:
        groups.append(("other", rest))
    return groups


def main(table, out):
    with open(table) as f:
        data = tables(f.read())
    if len(data) == 0:
        sys.exit(f"{table}: no table of count_insns.sh found")
    machines = list(data)
    cases = list(dict.fromkeys(c[0] for m in machines for c in data[m]))
    groups = grouped(cases)
    # One row per case, and a row for each scale's heading.
    rows, y = [], 0
    for heading, members in groups:
        rows.append((y, heading, None))
        y += 1
        for case in members:
            rows.append((y, None, case))
            y += 1
    colours = ["#3b6ea5", "#d9822b", "#5a9e4b"]
    values = [v for m in machines for c in data[m] for v in (c[2], c[3]) if v > 0]
    low, high = min(values) / 1.6, max(values) * 1.9
    fig, axes = plt.subplots(1, len(machines), sharey=True, dpi=100,
                             figsize=(4.6 * len(machines) + 1.3, 0.19 * len(rows) + 1.5))
    axes = [axes] if len(machines) == 1 else list(axes)
    for m, (ax, machine) in enumerate(zip(axes, machines)):
        colour = colours[m % 3]
        by_case = {c[0]: c for c in data[machine]}
        for y, heading, case in rows:
            if heading is not None:
                if y > 0:
                    ax.axhline(y - 0.5, color="grey", lw=0.8, alpha=0.6)
                if m == 0:
                    ax.text(-0.01, y, heading, transform=ax.get_yaxis_transform(), ha="right",
                            va="center", fontsize=8, fontweight="bold")
                continue
            if case not in by_case:
                continue
            _, target, whole, chunked = by_case[case]
            # Whole file above, 4 KiB delivery below: neither hides the other.
            ax.barh(y - 0.2, whole - low, left=low, height=0.38, color=colour)
            ax.barh(y + 0.2, chunked - low, left=low, height=0.38, color=colour, alpha=0.4)
            if target is not None:
                ax.plot([target, target], [y - 0.45, y + 0.45], color="crimson", lw=1.6)
            ax.text(max(whole, chunked, target or 0) * 1.06, y, f"{whole:.2f}", va="center",
                    fontsize=7)
        ax.set_xscale("log")
        ax.set_xlim(low, high)
        ticks = [t for t in (0.1, 0.25, 0.5, 1, 2, 5, 10, 20, 50, 100) if low <= t <= high]
        ax.set_xticks(ticks)
        ax.set_xticklabels([f"{t:g}" for t in ticks], fontsize=8)
        ax.minorticks_off()
        ax.tick_params(axis="x", top=True, labeltop=True)
        ax.grid(axis="x", alpha=0.3)
        ax.set_title(machine, fontsize=10, color=colour, fontweight="bold")
    axes[0].set_yticks([y for y, heading, _ in rows if heading is None])
    axes[0].set_yticklabels([case for _, heading, case in rows if heading is None], fontsize=8)
    axes[0].set_ylim(len(rows) - 0.5, -0.5)
    fig.suptitle("bmpdec: instructions per source pixel, 4000 x 3000 image, by depth, output "
                 "format and scale (log axis; fewer is better)", fontsize=10)
    handles = [Patch(color="grey", label="whole file"),
               Patch(color="grey", alpha=0.4, label="4 KiB delivery"),
               Line2D([], [], color="crimson", lw=1.6, label="target")]
    fig.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, 0.97), ncol=3,
               fontsize=8, frameon=False)
    fig.tight_layout(rect=(0, 0, 1, 0.965))
    fig.savefig(out, metadata={"Software": None})


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
