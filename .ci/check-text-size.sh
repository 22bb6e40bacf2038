#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when the .text section of a built library is larger than a limit, and prints its size.
# Usage: check-text-size.sh path/to/libbmpdec.so MAX_BYTES    (READELF may name another tool)
set -euo pipefail
lib=${1:?usage: check-text-size.sh LIBRARY MAX_BYTES}
max=${2:?usage: check-text-size.sh LIBRARY MAX_BYTES}
READELF=${READELF:-readelf}
size=$("$READELF" -SW "$lib" | awk '$2 == ".text" { print $6 }')
[[ -n $size ]] || { echo "check-text-size: $lib has no .text" >&2; exit 2; }
size=$((16#$size))
if ((size > max)); then
    echo "check-text-size: .text of $lib is $size bytes, over the limit of $max" >&2
    exit 1
fi
echo "check-text-size: .text of $lib: $size bytes ($(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1024 }') KB), within $max"
