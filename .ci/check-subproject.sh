#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the parent project in cmake/parent with bmpdec added by add_subdirectory and by
# FetchContent (from an archive of this tree, and from git at this checkout's commit), runs its program, and checks that nothing was
# written outside bmpdec's own binary folder, that no bmpdec program was built, and that the library
# is static unless the parent sets BUILD_SHARED_LIBS, and that the library's objects are built at
# the parent's optimisation level (MinSizeRel's -Os), or at -O2 when the parent names no build
# type. The parent's
# configure step checks targets, options, cache entries and find_package (see its comments).
# With --arm both are cross builds with the ARM11 toolchain, run under qemu-arm.
# Usage: check-subproject.sh [--arm]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

args=()
if [[ ${1:-} == --arm ]]; then
    args=(--toolchain "$root/cmake/arm11-linux-gnueabi.cmake")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bmpdec-parent.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check-subproject: $*" >&2; exit 1; }

# The tree as a release archive would hold it: the tracked and new files, no build folders.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
    tar -czf "$work/bmpdec.tar.gz" --null -T - --transform 's|^|bmpdec/|')
hash=$(sha256sum "$work/bmpdec.tar.gz" | cut -d' ' -f1)

parent() { # name, bmpdec binary folder relative to the build, library file, optimisation level,
           # configure arguments...
    local name=$1 guest=$2 library=$3 level=$4
    shift 4
    local build=$work/$name
    echo "check-subproject: parent through $name"
    cmake -S "$root/cmake/parent" -B "$build" "${args[@]}" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; fail "$name: configuring the parent failed"; }
    cmake --build "$build" -j 4 >>"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; fail "$name: building the parent failed"; }
    ctest --test-dir "$build" --output-on-failure
    # At the top of the build: the parent's own files, its program, and the guest's folders.
    local extra
    extra=$(cd "$build" && ls -A | grep -vxE \
        "CMakeCache.txt|CMakeFiles|Makefile|cmake_install.cmake|CTestTestfile.cmake|Testing|compile_commands.json|parent_app|_deps|bmpdec" || true)
    [[ -z $extra ]] || fail "$name: written into the parent's build folder: $(tr '\n' ' ' <<<"$extra")"
    [[ -d $build/$guest ]] || fail "$name: no bmpdec binary folder at $guest"
    # No program of bmpdec's: the only ELF files outside CMake's own are the library's.
    local programs
    programs=$(find "$build/$guest" -path '*/CMakeFiles' -prune -o -type f -perm -u+x -print |
        while read -r f; do
            if head -c 4 "$f" | grep -q 'ELF' && [[ $(basename "$f") != libbmpdec.so* ]]; then echo "$f"; fi
        done)
    [[ -z $programs ]] || fail "$name: bmpdec built programs: $programs"
    # The parent's BUILD_SHARED_LIBS decides; left unset, the library is static.
    local other=libbmpdec.so
    [[ $library == libbmpdec.a ]] || other=libbmpdec.a
    [[ -e $build/$guest/$library ]] || fail "$name: no $library in bmpdec's binary folder"
    [[ ! -e $build/$guest/$other ]] || fail "$name: $other was built instead of $library"
    local out
    out=$("$root/.ci/optimisation-levels.py" "$build" --expect "$level" 2>&1) || fail "$name: $out"
}

parent add_subdirectory bmpdec libbmpdec.a -O2 -DPARENT_BMPDEC_SOURCE_DIR="$root"
parent FetchContent _deps/bmpdec-build libbmpdec.a -O2 -DPARENT_BMPDEC_URL="file://$work/bmpdec.tar.gz" \
    -DPARENT_BMPDEC_URL_HASH="SHA256=$hash"
parent add_subdirectory-shared bmpdec libbmpdec.so -Os -DPARENT_BMPDEC_SOURCE_DIR="$root" \
    -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=MinSizeRel
# The form for a repository without release tags: git at a commit (this checkout's, committed).
parent FetchContent-git _deps/bmpdec-build libbmpdec.a -O2 -DPARENT_BMPDEC_GIT="$root" \
    -DPARENT_BMPDEC_GIT_TAG="$(git -C "$root" rev-parse HEAD)"
echo "check-subproject: OK"
