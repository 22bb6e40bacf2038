#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The decoder's work follows its input: for each crafted run-length file of work_bomb.cpp, the
# instructions callgrind counts inside BMP_decode_row_pp beyond those of a file of the same size
# with no codes (one pass per output row), per byte of the file, must stay within the limit.
# Callgrind counts exactly, so the figures repeat from run to run.
# Usage: work_bombs.sh path/to/work_bomb [LIMIT]   (exit 77 without valgrind, which CI names at
# its end through BMPDEC_CI_NOT_CHECKED)
set -euo pipefail
bomb=${1:?usage: work_bombs.sh path/to/work_bomb [LIMIT]}
limit=${2:-100}
if ! command -v valgrind >/dev/null; then
    echo "work_bombs: no valgrind" >&2
    [[ -z ${BMPDEC_CI_NOT_CHECKED:-} ]] ||
        echo "the run-length work per input byte (tests/work/work_bombs.sh): no valgrind" >>"$BMPDEC_CI_NOT_CHECKED"
    exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Instructions inside the row calls, and the program's line (length, out width, rows, checksum).
count() {
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect=BMP_decode_row_pp \
        --callgrind-out-file="$tmp/cg" "$bomb" "$@" >"$tmp/out" 2>"$tmp/log" ||
        { cat "$tmp/log" >&2; exit 1; }
    echo "$(sed -n 's/^summary: //p' "$tmp/cg") $(cat "$tmp/out")"
}

worst=0
status=0
printf '%-12s %-6s %10s %12s %10s\n' size file bytes instructions 'per byte'
for size in huge s2 s16 s18 'huge black' 's2 black'; do
    read -r base _ <<<"$(count none $size)"
    for pattern in eol bare down right; do
        read -r insns bytes _ <<<"$(count "$pattern" $size)"
        per=$(( (insns - base) / bytes ))
        printf '%-12s %-6s %10d %12d %10d\n' "$size" "$pattern" "$bytes" "$insns" "$per"
        (( per > worst )) && worst=$per
        (( per > limit )) && status=1
    done
done
echo "worst: $worst instructions a byte beyond one pass per output row (limit $limit)"
exit $status
