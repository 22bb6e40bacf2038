#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the binary interface of a built libbmpdec.so and fails when it changes:
#   - the dynamic symbols it defines are exactly the exported functions and the converter table
#     that .ci/abi/exports.txt lists;
#   - it needs libc alone (no libstdc++, libm or libgcc_s) and carries SONAME libbmpdec.so.1;
#   - what it takes from libc is the memory functions only, besides the weak hooks of the C
#     runtime start files (the library defines the ARM EABI's division-by-zero hooks itself, so
#     libgcc's, which call raise(), stay out);
#   - an ARM build is code for the architecture and float ABI its toolchain file targets, ARMv6
#     soft float unless ARM_ARCH and ARM_FLOAT_ABI say otherwise (a stray -DCMAKE_CXX_FLAGS
#     silently gives the compiler's default, ARMv5TE for armel): the library's own objects, when
#     given, are each held to ARM_ARCH, and the linked library to ARM_LINKED_ARCH (ARM_ARCH
#     unless set), which the toolchain's start files raise when their libc is built for a later
#     architecture (Debian's armhf start files are ARMv7).
# Usage: check-abi.sh path/to/libbmpdec.so [OBJECT...]   (NM and READELF may name other tools;
#        ARM_ARCH=v7 ARM_FLOAT_ABI=hard for the armv7hf build; an OBJECT argument may be a
#        ;-separated list, as CMake's $<TARGET_OBJECTS:...> gives one)
set -euo pipefail

lib=${1:?usage: check-abi.sh path/to/libbmpdec.so [OBJECT...]}
shift
objects=()
for arg in "$@"; do
    IFS=';' read -r -a more <<<"$arg"
    objects+=("${more[@]}")
done
NM=${NM:-nm}
READELF=${READELF:-readelf}
[[ -f $lib ]] || { echo "check-abi: $lib: no such file" >&2; exit 2; }

status=0
fail() { echo "check-abi: $lib: $*" >&2; status=1; }

# Prints the lines of $1 missing from $2 as "missing X" and those of $2 missing from $1 as "extra X".
differences() {
    comm -23 <(sort -u <<<"$1") <(sort -u <<<"$2") | sed 's/^/missing /'
    comm -13 <(sort -u <<<"$1") <(sort -u <<<"$2") | sed 's/^/extra /'
}

machine=$("$READELF" -h "$lib" | sed -n 's/^ *Machine: *//p')
is_arm=0
[[ $machine == ARM ]] && is_arm=1

# The exported functions and the converter table, one name a line.
expected_defined=$(cat "$(dirname "$0")/abi/exports.txt")

defined=$("$NM" -D --defined-only "$lib" | awk '{ sub(/@.*/, "", $3); print $3 }' | grep -v '^$' || true)
diff_defined=$(differences "$expected_defined" "$defined")
[[ -z $diff_defined ]] || fail "exported symbols differ:"$'\n'"$diff_defined"

# The functions must be code, the table read-only data: .rodata, or in position-independent code
# .data.rel.ro, which the loader relocates and then write-protects.
while read -r _ type name; do
    name=${name%%@*}
    case $name in
    arrayFPOutputformat | '') ;;
    *) [[ $type == T ]] || fail "$name has type $type, not T (code)" ;;
    esac
done < <("$NM" -D --defined-only "$lib")
table_index=$("$READELF" -sW --dyn-syms "$lib" | awk '$8 == "arrayFPOutputformat" && !seen++ { print $7 }')
if [[ -n $table_index ]]; then
    table_section=$("$READELF" -SW "$lib" |
        sed -n "s/^ *\[ *$table_index\] \([^ ]*\).*/\1/p")
    [[ $table_section == .rodata || $table_section == .data.rel.ro ]] ||
        fail "arrayFPOutputformat lies in ${table_section:-section $table_index}, not in read-only data"
    if [[ $table_section == .data.rel.ro ]] && ! "$READELF" -lW "$lib" | grep GNU_RELRO >/dev/null; then
        fail "arrayFPOutputformat lies in .data.rel.ro but the library has no GNU_RELRO segment"
    fi
fi

needed=$("$READELF" -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# A build that calls nothing in libc (the linker drops unused libraries) needs nothing at all.
[[ -z $needed || $needed == libc.so.6 ]] ||
    fail "needs [$(tr '\n' ' ' <<<"$needed")], expected libc.so.6 alone"

soname=$("$READELF" -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libbmpdec.so.1 ]] || fail "SONAME is '$soname', expected libbmpdec.so.1"

allowed_strong="memset memcpy memmove"
allowed_weak="__cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable"
while read -r type name; do
    name=${name%%@*}
    case $type in
    U) [[ " $allowed_strong " == *" $name "* ]] || fail "takes $name from outside (only $allowed_strong allowed)" ;;
    w | v) [[ " $allowed_weak " == *" $name "* ]] || fail "takes weak $name from outside (only the start files' hooks allowed)" ;;
    *) fail "unexpected undefined symbol type $type for $name" ;;
    esac
done < <("$NM" -D --undefined-only "$lib" | awk '{ print $(NF-1), $NF }')

# The architecture and calling convention an ARM file's attributes record: file, expected arch.
check_arm_file() {
    local file=$1 want_arch=$2 arch abi who=""
    [[ $file == "$lib" ]] || who="${file##*/}: "
    arch=$("$READELF" -A "$file" | sed -n 's/^ *Tag_CPU_arch: *//p')
    [[ $arch == "$want_arch"* ]] ||
        fail "${who}Tag_CPU_arch is '$arch', expected $want_arch (v6KZ for -mcpu=arm1176jzf-s, v7 for -march=armv7-a)"
    abi=$("$READELF" -A "$file" | sed -n 's/^ *Tag_ABI_VFP_args: *//p')
    if [[ $want_float == soft ]]; then
        [[ -z $abi ]] || fail "${who}uses the hard-float calling convention ($abi); the target is soft float (armel)"
    else
        [[ -n $abi ]] || fail "${who}uses the soft-float calling convention; the target is hard float (armhf)"
    fi
}
if ((is_arm)); then
    want_arch=${ARM_ARCH:-v6} want_float=${ARM_FLOAT_ABI:-soft}
    check_arm_file "$lib" "${ARM_LINKED_ARCH:-$want_arch}"
    for object in "${objects[@]}"; do
        check_arm_file "$object" "$want_arch"
    done
fi

if ((status == 0)); then
    echo "check-abi: $lib: OK ($machine; $(wc -l <<<"$defined") exported symbols; needs ${needed:-nothing}${objects:+; ${#objects[@]} objects})"
fi
exit $status
