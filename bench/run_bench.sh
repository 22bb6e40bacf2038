#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark at -O2, runs it and prints its figures as a markdown table: source pixels
# per second and the decode time as a multiple of a memcpy of the same input bytes, timed in the
# same run just before each case. Arguments go to the benchmark (for instance
# --benchmark_filter=/24/ or --benchmark_min_time=1).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=${BMPDEC_BENCH_DIR:-$root/build/bench}
cmake -S "$root" -B "$dir" -DBMPDEC_BUILD_BENCH=ON -DBMPDEC_BUILD_TESTS=OFF -DBMPDEC_BUILD_TOOLS=OFF \
    -DBMPDEC_BUILD_FUZZ=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" --target bmpdec_bench -j "$(nproc)" >/dev/null
"$dir/bench/bmpdec_bench" --benchmark_out="$dir/bench_results.json" --benchmark_out_format=json "$@"
python3 "$root/bench/ratio_table.py" "$dir/bench_results.json"
