#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the symbols of a built static libbmpdec.a:
#   - the symbols it defines with default visibility are exactly the functions and the converter
#     table that .ci/abi/exports.txt lists (everything else is hidden, so a later shared link
#     keeps it private);
#   - it defines none of the toolchain's helpers (__aeabi_*, __udivsi3 and the like), which would
#     take over the division of every program that links it.
# Usage: check-archive.sh path/to/libbmpdec.a     (READELF may name another tool)
set -euo pipefail

lib=${1:?usage: check-archive.sh path/to/libbmpdec.a}
READELF=${READELF:-readelf}
[[ -f $lib ]] || { echo "check-archive: $lib: no such file" >&2; exit 2; }

status=0
fail() { echo "check-archive: $lib: $*" >&2; status=1; }

expected=$(cat "$(dirname "$0")/abi/exports.txt")

# readelf -s columns: Num Value Size Type Bind Vis Ndx Name. Defined = Ndx not UND.
symbols=$("$READELF" -sW "$lib" | awk '$5 == "GLOBAL" || $5 == "WEAK" { if ($7 != "UND") print $6, $8 }')
visible=$(awk '$1 == "DEFAULT" { print $2 }' <<<"$symbols" | sort -u)
wanted=$(tr ' ' '\n' <<<"$expected" | grep -v '^$' | sort -u)
extra=$(comm -13 <(echo "$wanted") <(echo "$visible"))
missing=$(comm -23 <(echo "$wanted") <(echo "$visible"))
[[ -z $extra ]] || fail "defines with default visibility: $(tr '\n' ' ' <<<"$extra")"
[[ -z $missing ]] || fail "does not define: $(tr '\n' ' ' <<<"$missing")"

helpers=$(awk '{ print $2 }' <<<"$symbols" | grep -E '^(__aeabi_|__u?(div|mod)[sd]i3$|__gnu_)' | sort -u || true)
[[ -z $helpers ]] || fail "defines the toolchain's helpers: $(tr '\n' ' ' <<<"$helpers")"

if ((status == 0)); then
    echo "check-archive: $lib: OK ($(wc -l <<<"$visible") visible symbols, no toolchain helper)"
fi
exit $status
