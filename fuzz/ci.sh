#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzzer with clang, writes the seed corpus and fuzzes for a bounded time. Any crash,
# sanitizer report, leak or timeout (5 s for one input: the harness bounds the work an input may
# take, so a slower one is a decoder whose work follows the claimed size, not the bytes supplied
# and the output) is a finding and fails the step; its input is left in
# build/fuzz/artifacts/ for turning into a regression test.
#
# FUZZ_SECONDS (default 120) sets the run time, FUZZ_JOBS (default 1) the parallel workers and
# FUZZ_BUILD_DIR (default build/fuzz) where it builds and keeps its corpus.
# For a long run, e.g. four hours on two workers with a kept corpus:
#   FUZZ_SECONDS=14400 FUZZ_JOBS=2 bash fuzz/ci.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${FUZZ_SECONDS:-120}"
jobs="${FUZZ_JOBS:-1}"
corpus_dir="$root/../shared/corpus/bmpsuite"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DBMPDEC_BUILD_FUZZ=ON -DBMPDEC_BUILD_TESTS=OFF -DBMPDEC_BUILD_TOOLS=OFF \
    -DBMPDEC_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target bmpdec_fuzzer bmpdec_fuzz_seeds -j 4

# Seeds are regenerated each time; the working corpus grows across runs in build/fuzz/corpus.
rm -rf "$build/seeds"
"$build/fuzz/make_seeds" "$build/seeds" "$corpus_dir"
mkdir -p "$build/corpus" "$build/artifacts"

cd "$build"
args=(-dict="$root/fuzz/bmp.dict" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048
      -max_len=65600 -print_final_stats=1 -artifact_prefix="$build/artifacts/")
if [ "$jobs" -gt 1 ]; then
    args+=(-jobs="$jobs" -workers="$jobs")
fi
touch "$build/artifacts/.started"
status=0
"$build/fuzz/bmp_fuzzer" "${args[@]}" "$build/corpus" "$build/seeds" || status=$?
# With several jobs the findings are in the job logs and artifacts; count them either way.
findings=$(find "$build/artifacts" -type f -newer "$build/artifacts/.started" \
           \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "fuzz: FINDING (exit $status, $findings new artifacts in $build/artifacts)" >&2
    exit 1
fi
echo "fuzz: no finding in ${seconds}s"
