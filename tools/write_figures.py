#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the measured figures into the pages, from the measurements tools/update-figures.sh
leaves in one folder, and holds the instruction counts against bench/baseline-insns.tsv.

A page marks each figure as a region, `<!-- figures:KEY ARGS -->...<!-- /figures -->`, whose text
this script replaces: inline where the opening comment shares its line with text, as whole lines
where it stands alone. The keys:

  insns MACHINE CASE DELIVERY   instructions per source pixel of one decode (2 decimals);
                                DELIVERY is whole, 4k or whole-vN (content variation N)
  insns-4k-extra MACHINE CASE   what 4 KiB delivery adds per pixel over the whole file
  insns-range MACHINE sN        lowest to highest whole-file figure of the cases at scale N,
                                dithered ones left out
  ratio MACHINE OVER DIGITS CASE,...  whole-file counts of MACHINE over those of OVER: the
                                lowest to highest of the cases (DIGITS decimals), or the one
  finest MACHINE KIND-FORMAT    the last content variation's figures at scales 1 / 4 / 13
  finest-ratio MACHINE          lowest to highest last variation over variation 0, run-length cases
  text | text-bytes             the ARMv6 library's .text: bytes and KB, or bytes alone
  stack | deepest-call          its deepest exported call: bytes of stack, and the call
  code-max | code-max-case      the most library code one ARMv6 decode runs, and the case
  claimed NAME | claimed-rows NAME  instructions (millions) of the row calls decoding a file
                                whose header claims far more pixels than it holds, on x86-64,
                                fit to 320 x 240, and the rows it gives
  state MACHINE                 bytes of the decoder state (memory block 0)
  worked-example-total          the memory table of docs/calling-sequence.md's worked example
  installed-beside              what the install puts beside the library file
  table NAME                    a table: speed-summary, x86-64, ARMv6, AArch64, x86-64-variants,
                                ARMv6-variants, ARMv6-scaled, installed, static-link
  info FORMAT [command]         `bmpdec --info` of the rle8.bmp sample (FORMAT: default, rgb565),
                                after the command line when asked

usage: write_figures.py MEASURED [--check] [--accept-slower] [--commit ID]
  --check          writes nothing: fails when a page or the chart differs from the measurement,
                   or when a case is missing from the baseline or more than 2 % above it
  --accept-slower  writes every count into the baseline, the slower ones too
Without --check the pages and the chart are rewritten, and the baseline takes every count that
is new or not above its stored figure; a count above it keeps the stored figure, so that small
losses do not add up, and fails when more than 2 % above."""
import difflib
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PIXELS = 4000 * 3000  # bench/count_insns.sh's images
BASELINE = "bench/baseline-insns.tsv"
SLOWER_LIMIT = 1.02
PAGES = ["README.md"] + sorted(os.path.join("docs", f) for f in os.listdir(os.path.join(ROOT, "docs"))
                               if f.endswith(".md"))
CHART_DATA = "docs/images/insns-per-pixel.md"
CHART = "docs/images/insns-per-pixel.png"
CHART_MACHINES = ("x86-64", "ARMv6")

# The README's summary: (row, case), to RGB565 unless named.
SPEED_SUMMARY = [
    ("1-bit palette, fit to 1000 × 750 (scale 4)", "1-rgb565-s4"),
    ("4-bit palette, fit to 1000 × 750", "4-rgb565-s4"),
    ("24-bit, fit to 1000 × 750", "24-rgb565-s4"),
    ("4-bit palette, fit to 320 × 240 (scale 13)", "4-rgb565-s13"),
    ("24-bit, fit to 320 × 240", "24-rgb565-s13"),
    ("24-bit, scale 1", "24-rgb565-s1"),
    ("8-bit palette, scale 1", "8-rgb565-s1"),
    ("16-bit 5-6-5, scale 1", "16bf-rgb565-s1"),
    ("RLE8 poster, scale 1", "rle8-rgb565-s1"),
    ("RLE8 poster, fit to 320 × 240", "rle8-rgb565-s13"),
]
# docs/integrating.md's rows: which builds the presets make.
PRESET_NOTE = {("x86-64", "RelWithDebInfo", "libbmpdec.so"): " (the presets)",
               ("ARMv6", "RelWithDebInfo", "libbmpdec.so"): " (the arm11 preset)"}
STATIC_LINK_ROWS = {"RelWithDebInfo": "RelWithDebInfo (`-O2`)",
                    "Release": "Release (`-O2`, set by the library)",
                    "MinSizeRel": "MinSizeRel (`-Os`)"}
KINDS = {"1": "1-bit palette rows", "4": "4-bit palette rows", "8": "8-bit palette rows",
         "16": "16-bit 5-5-5 rows", "16bf": "16-bit 5-6-5 rows", "24": "24-bit rows",
         "32": "32-bit rows", "rle8": "8-bit run-length rows", "rle4": "4-bit run-length rows"}
SCALES = {"s1": "at scale 1", "s4": "fit to 1000 × 750", "s13": "fit to 320 × 240"}


def fmt_bytes(n):
    return f"{int(n):,}"


class Measured:
    """The measurements in one folder, as tools/update-figures.sh writes them."""

    def __init__(self, folder):
        self.folder = folder
        self.counts = {}  # (machine, case, delivery) -> instructions of one decode
        for line in (self.read("insns.tsv") + self.read("insns-aarch64.tsv")).splitlines():
            machine, case, delivery, n = line.split("\t")
            if not n.isdigit():
                sys.exit(f"write_figures: {machine} {case} {delivery} failed to run")
            self.counts[(machine, case, delivery)] = int(n)
        self.insns_md = self.read("insns.md")
        if "failed" in self.insns_md:
            sys.exit("write_figures: bench/count_insns.sh reports a failed case")
        self.tables = self.split_tables(self.insns_md)
        aarch64 = self.read("insns-aarch64.md")
        if "failed" in aarch64:
            sys.exit("write_figures: bench/count_insns.sh --aarch64 reports a failed case")
        self.tables.update(self.split_tables(aarch64))

    def read(self, name):
        path = os.path.join(self.folder, name)
        try:
            return open(path).read()
        except OSError:
            sys.exit(f"write_figures: no {path}")

    @staticmethod
    def split_tables(text):
        """{name: [table lines]} from count_insns.sh's output: one per machine, and one per
        machine over the content variations (name-variants)."""
        tables, name = {}, None
        for line in text.splitlines():
            heading = re.match(r"^### ([^\s,:]+)", line)
            if heading:
                name = heading.group(1) + ("-variants" if "variations" in line else "")
                tables[name] = []
            elif line.startswith("|") and name:
                tables[name].append(line)
            elif name and tables[name] and not line.startswith("|"):
                name = None
        return tables

    def rows(self, name):
        """The rows of a table as {case: {column: cell}}, in order."""
        lines = self.tables.get(name)
        if not lines:
            sys.exit(f"write_figures: bench/count_insns.sh printed no {name} table")
        header = [c.strip() for c in lines[0].strip("|").split("|")]
        out = {}
        for line in lines[2:]:
            cells = [c.strip() for c in line.strip("|").split("|")]
            out[cells[0]] = dict(zip(header, cells))
        return out

    def count(self, machine, case, delivery):
        try:
            return self.counts[(machine, case, delivery)]
        except KeyError:
            sys.exit(f"write_figures: no count for {machine} {case} {delivery}")

    def per_pixel(self, machine, case, delivery):
        return self.count(machine, case, delivery) / PIXELS


def last_variant(measured, machine, case):
    return max(int(d[len("whole-v"):]) for (m, c, d) in measured.counts
               if m == machine and c == case and d.startswith("whole-v"))


def stack_report(measured):
    text = measured.read("stack.txt")
    m = re.search(r"^\.text of libbmpdec\.so \(ARMv6, -O2\): (\d+) bytes", text, re.M)
    deepest = re.search(r"^Deepest exported call: (\w+), (\d+) bytes", text, re.M)
    if not m or not deepest:
        sys.exit("write_figures: stack.txt is not .ci/stack-usage.sh's report")
    return int(m.group(1)), deepest.group(1), int(deepest.group(2))


def code_run(measured):
    """{case: bytes} of the library code each 4000 x 3000 decode runs, on ARMv6."""
    return {c: int(r["code run (bytes)"]) for c, r in measured.rows("ARMv6").items()}


def sizes(measured):
    text = measured.read("sizes.txt")
    installed = re.findall(r"^\| (x86-64|ARMv6) (RelWithDebInfo|Release) \| (libbmpdec\.\w+) \| "
                           r"(\d+) bytes \| (\d+) bytes \|$", text, re.M)
    links = re.findall(r"static link on ARMv6, (\w+): libbmpdec.a members: \d+ bytes "
                       r"\(rodata (\d+), text (\d+)\)\n"
                       r"static link on ARMv6, \w+: libgcc division helpers: (\d+) bytes", text)
    beside = re.search(r"^installed beside the library: (\d+) bytes", text, re.M)
    if len(installed) != 8 or len(links) != 3 or not beside:
        sys.exit("write_figures: sizes.txt is not .ci/measure-sizes.sh's report")
    return installed, links, int(beside.group(1))


def state_bytes(measured, machine):
    m = re.search(rf"^{re.escape(machine)} (\d+)$", measured.read("state.txt"), re.M)
    if not m:
        sys.exit(f"write_figures: no decoder state size for {machine}")
    return int(m.group(1))


def table(lines):
    return "\n".join(lines)


def scaled_table(measured, old):
    """The ARMv6 table of the device's own cases: its rows and the compact loops' figures (the
    "before" column, history this tree cannot measure) come from the page as it stands."""
    rows = measured.rows("ARMv6")
    lines = old.splitlines()
    out = lines[:2]
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        case, before = cells[0], cells[1]
        if case not in rows:
            sys.exit(f"write_figures: the ARMv6 table has no case {case}")
        r = rows[case]
        out.append(f"| {case} | {before} | {r['whole file']} | {r['target']} | "
                   f"{r['meets target']} | {r['code run (bytes)']} |")
    return table(out)


def render(key, measured, old):
    """The text of the region KEY; old is the region's text as it stands."""
    word, *args = key.split()
    if word == "insns":
        return f"{measured.per_pixel(*args):.2f}"
    if word == "insns-4k-extra":
        machine, case = args
        extra = measured.count(machine, case, "4k") - measured.count(machine, case, "whole")
        return f"{extra / PIXELS:.2f}"
    if word == "insns-range":
        machine, scale = args
        # Dithered cases (a format name ending in d) are not the picture's cost.
        figures = [n / PIXELS for (m, c, d), n in measured.counts.items()
                   if m == machine and d == "whole" and c.endswith("-" + scale)
                   and not c.split("-")[1].endswith("d")]
        return f"{min(figures):.1f} to {max(figures):.1f}"
    if word == "ratio":
        machine, over, digits, cases = args
        ratios = [measured.count(machine, c, "whole") / measured.count(over, c, "whole")
                  for c in cases.split(",")]
        low, high = f"{min(ratios):.{digits}f}", f"{max(ratios):.{digits}f}"
        return low if len(ratios) == 1 else f"{low} to {high}"
    if word == "finest":
        machine, kind_format = args
        return " / ".join(f"{measured.per_pixel(machine, c, 'whole-v' + str(last_variant(measured, machine, c))):.2f}"
                          for c in (f"{kind_format}-s{s}" for s in (1, 4, 13)))
    if word == "finest-ratio":
        machine = args[0]
        ratios = [measured.count(machine, c, f"whole-v{last_variant(measured, machine, c)}") / n
                  for (m, c, d), n in measured.counts.items()
                  if m == machine and d == "whole" and c.startswith("rle")]
        return f"{min(ratios):.2f} to {max(ratios):.2f}"
    if word == "text":
        text = stack_report(measured)[0]
        return f"{fmt_bytes(text)} bytes ({text / 1024:.1f} KB)"
    if word == "text-bytes":
        return fmt_bytes(stack_report(measured)[0])
    if word == "deepest-call":
        return f"`{stack_report(measured)[1]}`"
    if word == "stack":
        return str(stack_report(measured)[2])
    if word == "code-max":
        return fmt_bytes(max(code_run(measured).values()))
    if word == "code-max-case":
        code = code_run(measured)
        case = max(code, key=code.get)
        kind, fmt, scale = case.split("-")
        return f"{KINDS[kind]} {SCALES[scale]}" + (" to RGB888" if fmt == "rgb888" else "")
    if word in ("claimed", "claimed-rows"):
        m = re.search(rf"^{re.escape(args[0])} (\d+) (\d+)$", measured.read("claimed.txt"), re.M)
        if not m:
            sys.exit(f"write_figures: no count for the claimed-size file {args[0]}")
        return f"{int(m.group(1)) / 1e6:.1f} million" if word == "claimed" else m.group(2)
    if word == "state":
        return fmt_bytes(state_bytes(measured, args[0]))
    if word == "worked-example-total":
        # docs/calling-sequence.md's example: 1000 x 700, 8-bit run-length, scale 4, on ARMv6.
        return fmt_bytes(state_bytes(measured, "ARMv6") + 12 * 250 + 1000 + 768)
    if word == "installed-beside":
        return f"{sizes(measured)[2] / 1024:.1f} KB"
    if word == "info":
        lines = measured.read(f"info-{args[0]}.txt").splitlines()
        if "command" in args[1:]:
            lines.insert(0, "$ bmpdec --info" + ("" if args[0] == "default" else f" --format {args[0]}")
                         + " rle8.bmp")
        return "\n".join("    " + line for line in lines)
    if word == "table":
        name = args[0]
        if name in ("x86-64", "ARMv6", "AArch64", "x86-64-variants", "ARMv6-variants"):
            measured.rows(name)
            return table(measured.tables[name])
        if name == "ARMv6-scaled":
            return scaled_table(measured, old)
        if name == "speed-summary":
            out = ["| case | ARMv6 | x86-64 |", "|---|---|---|"]
            out += [f"| {label} | {measured.per_pixel('ARMv6', case, 'whole'):.2f} | "
                    f"{measured.per_pixel('x86-64', case, 'whole'):.2f} |"
                    for label, case in SPEED_SUMMARY]
            return table(out)
        if name == "installed":
            out = ["| build | kind | `cmake --install` | `cmake --install --strip` |", "|---|---|---|---|"]
            for target, build, kind, plain, stripped in sizes(measured)[0]:
                note = PRESET_NOTE.get((target, build, kind), "")
                out.append(f"| {target}, {build}{note} | `{kind}` | {fmt_bytes(plain)} bytes | "
                           f"{fmt_bytes(stripped)} bytes |")
            return table(out)
        if name == "static-link":
            out = ["| archive built as | decoder code | decoder read-only data | libgcc division helpers |",
                   "|---|---|---|---|"]
            for build, rodata, text, gcc in sizes(measured)[1]:
                out.append(f"| {STATIC_LINK_ROWS[build]} | {fmt_bytes(text)} bytes | "
                           f"{fmt_bytes(rodata)} bytes | {fmt_bytes(gcc)} bytes |")
            return table(out)
    sys.exit(f"write_figures: unknown figure {key!r}")


REGION = re.compile(r"<!-- figures:([^>]*?) -->(.*?)<!-- /figures -->", re.S)


def rewrite(page, page_text, measured):
    if page_text.count("<!-- figures:") != len(REGION.findall(page_text)):
        sys.exit(f"write_figures: {page} has a figures comment without its <!-- /figures -->")

    def one(m):
        key, old = m.group(1), m.group(2)
        if old.startswith("\n"):  # a block: whole lines between the comments
            return f"<!-- figures:{key} -->\n\n{render(key, measured, old.strip(chr(10)))}\n\n<!-- /figures -->"
        return f"<!-- figures:{key} -->{render(key, measured, old)}<!-- /figures -->"
    return REGION.sub(one, page_text)


def chart_data(measured):
    """count_insns.sh's output for the charted machines, without the tables over the content
    variations."""
    blocks = re.split(r"\n(?=### )", measured.insns_md)
    kept = [b for b in blocks if not b.startswith("### ") or
            (re.match(r"### ([^\s,:]+)", b).group(1) in CHART_MACHINES and
             "variations" not in b.splitlines()[0])]
    text = "\n".join(kept)
    # The footnotes follow the last table; a dropped table may have carried them.
    notes = measured.insns_md[measured.insns_md.rindex("\n\n4 KiB / whole"):]
    if notes not in text:
        text = text.rstrip("\n") + notes
    return text


def baseline_rows():
    rows = {}
    path = os.path.join(ROOT, BASELINE)
    if os.path.exists(path):
        for line in open(path):
            if line.startswith("#") or not line.strip():
                continue
            machine, case, delivery, n, commit = line.rstrip("\n").split("\t")
            rows[(machine, case, delivery)] = (int(n), commit)
    return rows


def compare_baseline(measured, check):
    """Problems (slower cases, and in --check cases the baseline lacks) and notes."""
    stored = baseline_rows()
    problems, notes = [], []
    new = [key for key in measured.counts if key not in stored]
    if new and check:
        problems += [f"{' '.join(key)}: {measured.counts[key]:,} instructions, not in {BASELINE}"
                     for key in sorted(new)]
    elif new:
        notes.append(f"{len(new)} counts not in {BASELINE} yet: taken in")
    for key, n in sorted(measured.counts.items()):
        if key not in stored:
            continue
        old, commit = stored[key]
        if n > old * SLOWER_LIMIT:
            problems.append(f"{' '.join(key)} is slower: {n:,} instructions ({n / PIXELS:.2f} a pixel) "
                            f"against {old:,} ({old / PIXELS:.2f}) measured on {commit}, "
                            f"{(n / old - 1) * 100:.2f} % more (the limit is {(SLOWER_LIMIT - 1) * 100:.0f} %)")
        elif n < old:
            notes.append(f"{' '.join(key)} is faster: {n:,} instructions against {old:,} ({(1 - n / old) * 100:.1f} % fewer)")
    for key in sorted(set(stored) - set(measured.counts)):
        (problems if check else notes).append(f"{' '.join(key)}: in {BASELINE} but no longer measured")
    return stored, problems, notes


def write_baseline(measured, stored, commit, accept_slower):
    out = ["# Instructions of one decode of every case of bench/count_insns.sh --variants: x86-64",
           "# under callgrind inside BMP_decode_row_pp, ARMv6 under qemu-arm with the counting plugin",
           "# (two decodes minus one), on 4000 x 3000 images. CI fails when a case takes more than 2 %",
           "# more than its figure here. Written by tools/update-figures.sh, which takes a new case or",
           "# a lower count as it comes and keeps the stored figure of a higher one (--accept-slower",
           "# takes it too); the last column is the commit each figure was measured on.",
           "# machine\tcase\tdelivery\tinstructions\tcommit"]
    for key, n in sorted(measured.counts.items()):
        old = stored.get(key)
        if old and old[0] <= n and not accept_slower:
            n, at = old
        else:
            at = commit
        out.append("\t".join((*key, str(n), at)))
    open(os.path.join(ROOT, BASELINE), "w").write("\n".join(out) + "\n")


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    check = "--check" in argv
    accept_slower = "--accept-slower" in argv
    commit = argv[argv.index("--commit") + 1] if "--commit" in argv else "unknown"
    if commit in args:
        args.remove(commit)
    if len(args) != 1:
        sys.exit(__doc__)
    measured = Measured(args[0])

    differ = []
    outputs = {page: rewrite(page, open(os.path.join(ROOT, page)).read(), measured) for page in PAGES}
    outputs[CHART_DATA] = chart_data(measured)
    for page, new in outputs.items():
        path = os.path.join(ROOT, page)
        old = open(path).read()
        if old == new:
            continue
        differ.append(page)
        if check:
            sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                       page, page + " (measured)", n=0))
        else:
            open(path, "w").write(new)
    chart = os.path.join(args[0], "insns-per-pixel.png")
    data = os.path.join(args[0], "insns-per-pixel.md")
    open(data, "w").write(outputs[CHART_DATA])
    subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "docs/images/make_insns_chart.py"), data, chart],
                   check=True)
    if open(chart, "rb").read() != open(os.path.join(ROOT, CHART), "rb").read():
        differ.append(CHART)
        if not check:
            open(os.path.join(ROOT, CHART), "wb").write(open(chart, "rb").read())

    stored, problems, notes = compare_baseline(measured, check)
    for note in notes:
        print("figures: " + note)
    if not check:
        write_baseline(measured, stored, commit, accept_slower)
        for page in differ:
            print(f"figures: rewrote {page}")
    elif differ:
        problems.append("these differ from the tree's figures: " + ", ".join(differ) +
                        " (tools/update-figures.sh rewrites them)")
    for p in problems:
        print("figures: " + p, file=sys.stderr)
    if problems:
        if any("is slower" in p for p in problems):
            print(f"figures: a slower case fails; if the loss is intended, "
                  f"tools/update-figures.sh --accept-slower stores it in {BASELINE}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
