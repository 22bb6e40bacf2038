#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the tree and writes every size, stack and instruction figure of the README and docs/
# (the regions marked <!-- figures:KEY -->, the chart and its data), and holds every case of
# bench/count_insns.sh against bench/baseline-insns.tsv (tools/write_figures.py says how).
#
# usage: tools/update-figures.sh [--check] [--accept-slower] [--measured DIR] [--jobs N]
#   (nothing)        measure, rewrite what differs, take faster or new counts into the baseline;
#                    fails when a case is more than 2 % slower than its stored figure
#   --check          write nothing; fail when a page differs from the tree's figures or a case is
#                    more than 2 % slower (CI)
#   --accept-slower  store the slower counts in the baseline too (an intended loss)
#   --measured DIR   keep the measurements in DIR (default build/figures, emptied first) and use
#                    any already there: CI leaves its stack report in it
#
# Measurements (DIR/...): insns.md and insns.tsv from bench/count_insns.sh --variants (x86-64 and
# ARMv6, every case, whole file, 4 KiB and the content variations), insns-aarch64.* the same on
# AArch64 without the variations, stack.txt from .ci/stack-usage.sh, sizes.txt from
# .ci/measure-sizes.sh, claimed.txt (callgrind's count of the benchmark's claimed-size files),
# state.txt (the decoder state's bytes, compiled for each machine) and info-*.txt
# (`bmpdec --info` of a sample, from the default preset's build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

check=()
accept=()
dir=
jobs=6
while (($#)); do
    case $1 in
    --check) check=(--check) ;;
    --accept-slower) accept=(--accept-slower) ;;
    --measured) dir=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    -h | --help) sed -n '2,21p' "$0"; exit 0 ;;
    *) echo "update-figures: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
if [[ -z $dir ]]; then
    dir=build/figures
    rm -rf "$dir"
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

timed() { # name command...: runs a measurement unless its report is there, and says how long
    local name=$1 start=$SECONDS
    shift
    if [[ -s $dir/$name ]]; then
        echo "figures: $name: measured already"
        return
    fi
    "$@" >"$dir/$name.part"
    mv "$dir/$name.part" "$dir/$name"
    echo "figures: $name: $((SECONDS - start)) s"
}

# The decoder state's size, which memory block 0 lists, compiled for each machine.
state_sizes() {
    local probe=$dir/state-probe.cpp
    cat >"$probe" <<'EOF'
#include "decoder_state.h"
extern const unsigned char bmpdec_state_bytes[sizeof(bmpdec::DecoderBlock)];
const unsigned char bmpdec_state_bytes[sizeof(bmpdec::DecoderBlock)] = {1};
EOF
    local machine cxx flags
    for machine in x86-64 ARMv6; do
        if [[ $machine == ARMv6 ]]; then cxx=arm-linux-gnueabi-g++ flags=(-mcpu=arm1176jzf-s -marm -mfloat-abi=soft)
        else cxx=g++ flags=(); fi
        "$cxx" -std=c++20 -O2 "${flags[@]}" -fno-exceptions -fno-rtti -DBMPDEC_BUILD -Ihdr -Ic_src \
            -Ic_src/read_bmp -c "$probe" -o "$dir/state-probe.o"
        printf '%s %d\n' "$machine" "0x$("${cxx%g++}nm" -S "$dir/state-probe.o" |
            awk '$4 == "bmpdec_state_bytes" { print $2 }')"
    done
}

# Instructions inside the row calls of a whole decode, on x86-64, of the files whose headers
# claim far more pixels than they hold (the driver count_insns.sh built), and the rows it gives.
claimed() {
    local cli=${BMPDEC_BENCH_DIR:-build/bench}/bench/decode_cli name out
    for name in 65535x32767-24 65535x32767-rle8; do
        out=$dir/claimed.$name
        valgrind --tool=callgrind --collect-atstart=no --toggle-collect=BMP_decode_row_pp \
            --callgrind-out-file="$out.cg" "$cli" claimed "$name" >"$out.log" 2>&1 ||
            { echo "update-figures: claimed-size file $name failed:" >&2; tail -3 "$out.log" >&2; exit 1; }
        printf '%s %s %s\n' "$name" "$(awk '/^(summary|totals):/ { n = $2 } END { print n }' "$out.cg")" \
            "$(awk '$1 == "claimed" { print $6 }' "$out.log")"
    done
}

# `bmpdec --info` of the run-length sample, as the tool and calling-sequence pages show it.
info() { # format (default: the tool's own)
    # Built each time, so that a build of an older tree cannot speak for this one.
    { [[ -f build/default/CMakeCache.txt ]] || cmake --preset default; } >"$dir/tool-build.log" 2>&1 &&
        cmake --build --preset default --target bmpdec_demo -j "$jobs" >>"$dir/tool-build.log" 2>&1 ||
        { tail -20 "$dir/tool-build.log" >&2; echo "update-figures: the tool did not build" >&2; exit 1; }
    local args=(--info)
    [[ $1 == default ]] || args+=(--format "$1")
    (cd build/default/samples && ../tools/bmpdec "${args[@]}" rle8.bmp)
}

# The pages show the content variations on x86-64 and ARMv6 only, so AArch64 counts without them.
timed insns.md bench/count_insns.sh --x86 --arm --variants --jobs "$jobs" --counts "$dir/insns.tsv"
timed insns-aarch64.md bench/count_insns.sh --aarch64 --jobs "$jobs" --counts "$dir/insns-aarch64.tsv"
for counts in insns.tsv insns-aarch64.tsv; do
    [[ -s $dir/$counts ]] || { echo "update-figures: bench/count_insns.sh wrote no $counts" >&2; exit 1; }
done
timed claimed.txt claimed
timed stack.txt .ci/stack-usage.sh build/arm-stack
timed sizes.txt .ci/measure-sizes.sh
timed state.txt state_sizes
timed info-default.txt info default
timed info-rgb565.txt info rgb565

# The commit the counts were measured on: the last that changed what they depend on (the
# library, the benchmark's driver and images, the builds), which a rebase of later commits keeps.
inputs=(c_src hdr testkit CMakeLists.txt cmake 'bench/*.cpp' 'bench/*.h' bench/insncount.c bench/count_insns.sh)
commit=$(git log -1 --format=%h -- "${inputs[@]}")
if [[ -n $(git status --porcelain -- "${inputs[@]}") ]]; then commit+="+changes"; fi
/usr/bin/python3 tools/write_figures.py "$dir" "${check[@]}" "${accept[@]}" --commit "$commit"
