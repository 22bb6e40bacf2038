#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the ARM11 library at the release optimisation (-O2) with -fstack-usage and
# -fcallgraph-info, then reports
#   - the .text size of libbmpdec.so, and
#   - for each exported function, its deepest stack: its own frame plus the deepest chain of
#     callees inside the library.
# Indirect calls are the host's callbacks (their stack is the host's, not counted) and the
# converter table, counted as the deepest converter. Calls that leave the library (libc's memory
# functions, libgcc's division helpers, which use a few words) count as 0.
# Usage: stack-usage.sh [BUILD_DIR] [--max-stack BYTES] [--max-text BYTES]
#   exits 1 when a limit is given and exceeded, or when a frame is dynamic or the calls recurse.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/arm-stack
max_stack=""
max_text=""
while (($#)); do
    case $1 in
    --max-stack) max_stack=$2; shift 2 ;;
    --max-text) max_text=$2; shift 2 ;;
    *) build=$1; shift ;;
    esac
done

analysis="-fstack-usage -fcallgraph-info=su"
# Per-configuration flags, so the toolchain's CPU flags in CMAKE_<LANG>_FLAGS stay in force.
cmake --no-warn-unused-cli -S . -B "$build" --toolchain cmake/arm11-linux-gnueabi.cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG $analysis" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG $analysis" \
    -DBMPDEC_BUILD_TESTS=OFF -DBMPDEC_BUILD_TOOLS=OFF -DBMPDEC_BUILD_BENCH=OFF \
    -DBMPDEC_BUILD_FUZZ=OFF -DBMPDEC_WERROR=ON >/dev/null
cmake --build "$build" --target bmpdec -j "$(nproc)" >/dev/null

lib=$build/libbmpdec.so
arch=$(readelf -A "$lib" | sed -n 's/^ *Tag_CPU_arch: *//p')
[[ $arch == v6* ]] || { echo "stack-usage: $lib is $arch code, not ARMv6" >&2; exit 1; }
text=$((16#$(readelf -SW "$lib" | awk '$2 == ".text" { print $6 }')))

python3 - "$build/CMakeFiles/bmpdec.dir" "$text" "${max_stack:-0}" "${max_text:-0}" <<'PY'
import os, re, sys

objdir, text, max_stack, max_text = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
exported = [n for n in open(".ci/abi/exports.txt").read().split() if n != "arrayFPOutputformat"]
converters = [f for f in exported if f.startswith("BMP_Convert_")]

node_re = re.compile(r'^node: \{ title: "([^"]*)" label: "([^"]*)"')
edge_re = re.compile(r'^edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)" label: "([^"]*)"')
frame_re = re.compile(r'\\n(\d+) bytes \(([a-z,]+)\)"?$')
frames, kinds, labels, calls = {}, {}, {}, {}
units_of = {}  # the translation units (.ci files) that define each function
indirect_sites = {}

def indirect_target(where, unit):
    """A call through the host's callbacks runs on the host's stack. A call through the converter
    table may reach any converter. Any other indirect call goes through one of the library's own
    tables of functions, which hold functions of the calling translation unit that nothing calls
    directly."""
    path, line = where.rsplit(":", 2)[0], int(where.rsplit(":", 2)[1])
    try:
        text = open(path).read().splitlines()[line - 1]
    except (OSError, IndexError):
        text = ""
    if "req_data_cb" in text or "seek_cb" in text:
        return "__host_callback"
    site = f"{os.path.relpath(path)}:{line}"
    indirect_sites[site] = ("converters", None) if "arrayFPOutputformat" in text else ("table", unit)
    return "__indirect " + site

for root, _, files in os.walk(objdir):
    for name in files:
        if not name.endswith(".ci"):
            continue
        for line in open(os.path.join(root, name)):
            m = node_re.match(line)
            if m:
                title, label = m.groups()
                f = frame_re.search(label)
                if f:  # a function defined in this file, with its frame
                    frames[title] = int(f.group(1))
                    kinds[title] = f.group(2)
                    labels[title] = label.split("\\n")[0]
                    units_of.setdefault(title, set()).add(name)
                continue
            m = edge_re.match(line)
            if m:
                source, target, where = m.groups()
                if target == "__indirect_call":
                    target = indirect_target(where, name)
                calls.setdefault(source, set()).add(target)

problems = []
for t, k in kinds.items():
    if k != "static":
        problems.append(f"{labels[t]} has a {k} frame")

called_directly = {t for callees in calls.values() for t in callees}

def targets_of(site):
    kind, unit = indirect_sites[site]
    if kind == "converters":
        return [c for c in converters if c in frames]
    return [f for f in frames if unit in units_of[f] and f not in exported and f not in called_directly]

memo = {}
def deepest(fn, path):
    """Bytes of the deepest chain from fn, and the chain."""
    if fn.startswith("__indirect "):
        return max((deepest(c, path) for c in targets_of(fn[len("__indirect "):])), default=(0, []))
    if fn not in frames:
        return 0, []  # outside the library
    if fn in path:
        problems.append("recursion through " + " -> ".join(path + [fn]))
        return 0, []
    if fn in memo:
        return memo[fn]
    below = (0, [])
    for callee in sorted(calls.get(fn, ())):
        d = deepest(callee, path + [fn])
        if d[0] > below[0]:
            below = d
    memo[fn] = (frames[fn] + below[0], [fn] + below[1])
    return memo[fn]

def short(fn):
    return re.sub(r"\(.*", "", labels.get(fn, fn)).split(" ")[-1]

print(f".text of libbmpdec.so (ARMv6, -O2): {text} bytes ({text / 1024:.1f} KB)")
print("Deepest stack per exported function (own frame + callees inside the library):")
worst = (0, "", [])
missing = [f for f in exported if f not in frames]
for fn in exported:
    if fn not in frames:
        continue
    total, chain = deepest(fn, [])
    print(f"  {fn:24} {total:5} bytes  {' > '.join(short(c) + ' ' + str(frames[c]) for c in chain)}")
    if total > worst[0]:
        worst = (total, fn, chain)
print(f"Deepest exported call: {worst[1]}, {worst[0]} bytes")
print("Indirect calls, each counted as the deepest function it may reach (host callbacks excluded):")
for site in sorted(indirect_sites):
    targets = targets_of(site)
    names = sorted({short(t) for t in targets})
    print(f"  {site}: {len(targets)} functions ({', '.join(names)})")
    if not targets:
        problems.append(f"no candidate found for the indirect call at {site}")
if missing:
    problems.append("not built yet: " + " ".join(missing))
status = 0
for p in problems:
    print("stack-usage: " + p, file=sys.stderr)
    status = 1
if max_stack and worst[0] > max_stack:
    print(f"stack-usage: {worst[0]} bytes exceed the limit of {max_stack}", file=sys.stderr)
    status = 1
if max_text and text > max_text:
    print(f"stack-usage: .text of {text} bytes exceeds the limit of {max_text}", file=sys.stderr)
    status = 1
sys.exit(status)
PY
