# SPDX-License-Identifier: MIT
"""Writes the figures printed by .ci/measure-sizes.sh into the two size tables of docs/integrating.md.
Usage: readme-sizes.py FIGURES docs/integrating.md"""
import re
import sys

out = open(sys.argv[1]).read()
p = sys.argv[2]
s = open(p).read()
def fmt(n): return f"{int(n):,}"
rows = re.findall(r"^\| (x86-64|ARMv6) (RelWithDebInfo|Release) \| (libbmpdec\.\w+) \| (\d+) bytes \| (\d+) bytes \|$", out, re.M)
for target, typ, kind, plain, stripped in rows:
    pat = re.compile(r"^(\| " + re.escape(target) + r", " + typ + r"(?: \([^)]*\))? \| `" + re.escape(kind) + r"` \| )[\d,]+ bytes \| [\d,]+ bytes \|$", re.M)
    s, n = pat.subn(lambda m: f"{m.group(1)}{fmt(plain)} bytes | {fmt(stripped)} bytes |", s)
    assert n == 1, (target, typ, kind, n)
links = re.findall(r"static link on ARMv6, (\w+): libbmpdec.a members: \d+ bytes \(rodata (\d+), text (\d+)\)\nstatic link on ARMv6, \w+: libgcc division helpers: (\d+) bytes", out)
names = {"RelWithDebInfo": "RelWithDebInfo (`-O2`)", "Release": "Release (`-O2`, set by the library)", "MinSizeRel": "MinSizeRel (`-Os`)"}
for typ, rodata, text, gcc in links:
    pat = re.compile(r"^\| " + re.escape(names[typ]) + r" \| .*$", re.M)
    s, n = pat.subn(f"| {names[typ]} | {fmt(text)} bytes | {fmt(rodata)} bytes | {fmt(gcc)} bytes |", s)
    assert n == 1, typ
open(p, 'w').write(s)
