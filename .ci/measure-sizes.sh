#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the figures of the "Installed sizes" tables in docs/integrating.md:
#   - the installed library, host and ARM, shared and static, from the presets' RelWithDebInfo
#     build and from a Release build, with `cmake --install` and with `cmake --install --strip`,
#     and what the install puts beside the library file (headers, packages, licence);
#   - what a static link of libbmpdec.a adds to an ARM program (the C consumer in cmake/consumer,
#     which decodes through the whole row path), from the linker's map: the archive's members
#     and the libgcc helpers they bring in.
# The builds map the checkout's path to "." (-ffile-prefix-map, as reproducible builds do), so
# the debugging information, and with it every figure, is the same from any checkout.
# Usage: measure-sizes.sh   (builds in build/sizes-*; tools/update-figures.sh writes the figures
#        into the pages)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/bmpdec-sizes.XXXXXX")
trap 'rm -rf "$work"' EXIT

build() { # name, build type, shared ON/OFF, extra configure arguments...
    local name=$1 type=$2 shared=$3
    shift 3
    # A fresh tree, since the flags from the environment only count when the cache is made.
    rm -rf "build/sizes-$name"
    CFLAGS="-ffile-prefix-map=$root=." CXXFLAGS="-ffile-prefix-map=$root=." \
        cmake -S . -B "build/sizes-$name" -DCMAKE_BUILD_TYPE="$type" -DBUILD_SHARED_LIBS="$shared" \
        -DBMPDEC_BUILD_TESTS=OFF -DBMPDEC_BUILD_TOOLS=OFF -DBMPDEC_BUILD_EXAMPLES=OFF "$@" >/dev/null
    cmake --build "build/sizes-$name" -j 4 >/dev/null
}

installed() { # name: prints the library's bytes installed plain and stripped
    local name=$1 plain stripped
    rm -rf "$work/plain" "$work/strip"
    cmake --install "build/sizes-$name" --prefix "$work/plain" >/dev/null
    cmake --install "build/sizes-$name" --prefix "$work/strip" --strip >/dev/null
    plain=$(find "$work/plain/lib" -maxdepth 1 -type f -name 'libbmpdec*' -printf '%s\n')
    stripped=$(find "$work/strip/lib" -maxdepth 1 -type f -name 'libbmpdec*' -printf '%s\n')
    printf '%s %s\n' "$plain" "$stripped"
}

echo "| build | kind | \`cmake --install\` | \`cmake --install --strip\` |"
echo "|---|---|---|---|"
arm=(--toolchain cmake/arm11-linux-gnueabi.cmake)
for target in x86-64 ARMv6; do
    for type in RelWithDebInfo Release; do
        for shared in ON OFF; do
            kind=$([[ $shared == ON ]] && echo libbmpdec.so || echo libbmpdec.a)
            name=$target-$type-$shared
            if [[ $target == ARMv6 ]]; then build "$name" "$type" "$shared" "${arm[@]}"; else build "$name" "$type" "$shared"; fi
            read -r plain stripped < <(installed "$name")
            printf '| %s %s | %s | %s bytes | %s bytes |\n' "$target" "$type" "$kind" "$plain" "$stripped"
        done
    done
done
rm -rf "$work/plain"
cmake --install build/sizes-x86-64-Release-ON --prefix "$work/plain" >/dev/null
echo "installed beside the library: $(find "$work/plain" -type f ! -name 'libbmpdec*' -printf '%s\n' |
    awk '{ n += $1 } END { print n }') bytes"

# What the archive adds to a statically linked ARM program, at each optimisation.
build ARMv6-MinSizeRel-OFF MinSizeRel OFF "${arm[@]}"
for type in RelWithDebInfo Release MinSizeRel; do
lib=build/sizes-ARMv6-$type-OFF/libbmpdec.a
arm-linux-gnueabi-gcc -mcpu=arm1176jzf-s -marm -mfloat-abi=soft -std=c99 -O2 -static \
    -Ihdr -Icmake/consumer cmake/consumer/consumer.c "$lib" -o "$work/consumer" -Wl,-Map,"$work/map"
python3 - "$work/map" "$type" <<'PY'
import re, sys
# Input sections of the map: " .text  0x... 0x<size> path(member)" (the name may stand alone on
# the line before).
sizes = {"bmpdec": {}, "libgcc": {}}
pending = None
for line in open(sys.argv[1]):
    if re.match(r"^ (\.[\w.]+)$", line):
        pending = line.split()[0]
        continue
    m = re.match(r"^ (\.[\w.]+)?\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S+)", line)
    if not m:
        pending = None
        continue
    section = m.group(1) or pending
    pending = None
    size, origin = int(m.group(2), 16), m.group(3)
    if section is None or size == 0:
        continue
    kind = ("text" if section.startswith(".text") else
            "rodata" if section.startswith((".rodata", ".data.rel.ro")) else
            "data" if section.startswith(".data") else
            "bss" if section.startswith(".bss") else
            "unwind" if section.startswith((".ARM.ex", ".ARM.extab")) else None)
    if kind is None:
        continue
    if "libbmpdec.a(" in origin:
        group = "bmpdec"
    # The helpers the archive asks for (__aeabi_idiv, __aeabi_uidiv, __aeabi_uidivmod) and their
    # division-by-zero hook; the 64-bit ones belong to the C library's printf.
    elif "libgcc.a(" in origin and re.search(r"\((_udivsi3|_divsi3|_dvmd_lnx)\.o\)", origin):
        group = "libgcc"
    else:
        continue
    sizes[group][kind] = sizes[group].get(kind, 0) + size
for group, label in (("bmpdec", "libbmpdec.a members"), ("libgcc", "libgcc division helpers")):
    parts = ", ".join(f"{k} {v}" for k, v in sorted(sizes[group].items()))
    print(f"static link on ARMv6, {sys.argv[2]}: {label}: {sum(sizes[group].values())} bytes ({parts})")
PY
done
