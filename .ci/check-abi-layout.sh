#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the record layouts of a built libbmpdec.so to a stored baseline with libabigail's abidw
# and abidiff: every type the exported functions and the converter table reach (BMP_decoder_ctx,
# BMP_mem_block, the header records, the callback and converter types), their sizes, field
# offsets and types, and the functions' signatures. Any change fails, unless the library's SONAME
# has moved past the baseline's: a new major version then needs a new baseline (--update).
# The decoder state is opaque to hosts: only its declaration in bmpdec.h is held.
# The library needs its debug information (a Debug or RelWithDebInfo build).
# Usage: check-abi-layout.sh [--update] path/to/libbmpdec.so
#   The baseline is .ci/abi/<SONAME>-<machine>.abi, e.g. libbmpdec.so.1-x86_64.abi.
#   Exits 77 when abidw or abidiff is missing (Debian's abigail-tools).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
update=0
if [[ ${1:-} == --update ]]; then
    update=1
    shift
fi
lib=${1:?usage: check-abi-layout.sh [--update] path/to/libbmpdec.so}
READELF=${READELF:-readelf}
[[ -f $lib ]] || { echo "check-abi-layout: $lib: no such file" >&2; exit 2; }
for tool in abidw abidiff; do
    command -v $tool >/dev/null || { echo "check-abi-layout: no $tool (apt-get install abigail-tools)" >&2; exit 77; }
done

soname=$("$READELF" -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
case $("$READELF" -h "$lib" | sed -n 's/^ *Machine: *//p') in
    ARM) machine=arm ;; # the EABI's layouts, ARMv6 and later alike
    AArch64) machine=aarch64 ;;
    *X86-64*) machine=x86_64 ;;
    *) echo "check-abi-layout: $lib: no baseline is kept for this machine" >&2; exit 2 ;;
esac
[[ -n $soname ]] || { echo "check-abi-layout: $lib has no SONAME" >&2; exit 1; }
baseline=$root/.ci/abi/$soname-$machine.abi

work=$(mktemp -d "${TMPDIR:-/tmp}/bmpdec-abi.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Only what hdr/ declares, without the checkout's paths, so the file is the same from any clone.
abidw --headers-dir "$root/hdr" --drop-private-types --no-corpus-path --no-show-locs \
    --no-comp-dir-path --out-file "$work/lib.abi" "$lib"
sed -i "s|path='[^']*/c_src/|path='c_src/|" "$work/lib.abi"
if ! grep -q "<class-decl name='BMP_decoder_ctx'" "$work/lib.abi"; then
    echo "check-abi-layout: $lib: no layout of BMP_decoder_ctx in its debug information (build with -g)" >&2
    exit 1
fi

if ((update)); then
    mkdir -p "$(dirname "$baseline")"
    cp "$work/lib.abi" "$baseline"
    echo "check-abi-layout: wrote ${baseline#"$root"/}"
    exit 0
fi
if [[ ! -f $baseline ]]; then
    older=$(ls "$root"/.ci/abi/*-"$machine".abi 2>/dev/null || true)
    if [[ -n $older ]]; then
        # A new major version may change any layout; it keeps the new one from now on.
        echo "check-abi-layout: $soname is a new major version (baselines: $(basename -a $older | tr '\n' ' '));" \
            "store its layouts with: .ci/check-abi-layout.sh --update $lib" >&2
        if [[ -n ${BMPDEC_CI_NOT_CHECKED:-} ]]; then
            echo "the record layouts of $soname ($machine): no baseline yet" >>"$BMPDEC_CI_NOT_CHECKED"
        fi
        exit 0
    fi
    echo "check-abi-layout: no baseline ${baseline#"$root"/}; write it with --update" >&2
    exit 1
fi
if ! abidiff --no-show-locs "$baseline" "$work/lib.abi" >"$work/diff.txt"; then
    cat "$work/diff.txt" >&2
    echo "check-abi-layout: $lib ($soname, $machine) differs from ${baseline#"$root"/}:" \
        "a layout change needs a new major version (a new SONAME)" >&2
    exit 1
fi
echo "check-abi-layout: $lib ($soname, $machine) matches ${baseline#"$root"/}"
