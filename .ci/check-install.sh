#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a configured build to a fresh prefix, checks the installed tree, and builds the consumer
# project in cmake/consumer against it, through the CMake package and through pkg-config, then
# runs the consumer. A host build is also linked by hand with the pkg-config line and the rpath
# the README gives. The library may be shared or static (BUILD_SHARED_LIBS=OFF); the script reads
# which from the build's cache.
# With --arm the build is the ARM11 cross build: the consumers are cross built with the toolchain
# file and run under qemu-arm.
# Usage: check-install.sh [--arm] BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arm=0
if [[ ${1:-} == --arm ]]; then
    arm=1
    shift
fi
build=$(cd "${1:?usage: check-install.sh [--arm] BUILD_DIR}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/bmpdec-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "check-install: $*" >&2; exit 1; }

kind=shared
if grep -qiE '^BUILD_SHARED_LIBS:[A-Z]+=(OFF|FALSE|NO|0)$' "$build/CMakeCache.txt"; then
    kind=static
fi
echo "check-install: $build ($kind library)"

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/bmpdec.h include/bmpdec.hpp lib/cmake/bmpdec/bmpdecConfig.cmake \
         lib/cmake/bmpdec/bmpdecConfigVersion.cmake lib/pkgconfig/bmpdec.pc share/doc/bmpdec/LICENSE; do
    [[ -e $prefix/$f ]] || fail "$f is not installed"
done
if [[ $kind == shared ]]; then
    for f in lib/libbmpdec.so lib/libbmpdec.so.1; do
        [[ -e $prefix/$f ]] || fail "$f is not installed"
    done
    [[ $(readlink "$prefix/lib/libbmpdec.so") == libbmpdec.so.1 ]] ||
        fail "libbmpdec.so does not point at the SONAME link"
    [[ ! -e $prefix/lib/libbmpdec.a ]] || fail "a shared build installed libbmpdec.a"
else
    [[ -f $prefix/lib/libbmpdec.a ]] || fail "lib/libbmpdec.a is not installed"
    [[ -z $(ls "$prefix"/lib/libbmpdec.so* 2>/dev/null) ]] || fail "a static build installed libbmpdec.so"
    READELF=$( ((arm)) && echo arm-linux-gnueabi-readelf || echo readelf) \
        "$root/.ci/check-archive.sh" "$prefix/lib/libbmpdec.a"
fi
# The programs and their man pages, where the build has the tools (the ARM11 build has not): each
# runs from its installed place and its page formats without a warning.
if [[ -e $build/tools/bmpdec ]]; then
    for program in bmpdec bmpdec-splash; do
        for f in bin/$program share/man/man1/$program.1; do
            [[ -e $prefix/$f ]] || fail "$f is not installed"
        done
        "$prefix/bin/$program" --version | grep -q "^$program " || fail "the installed $program does not run"
        if command -v man >/dev/null; then
            warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$program.1" 2>&1 >/dev/null || echo "man failed")
            [[ -z $warnings ]] || fail "$program.1 does not format cleanly: $warnings"
        fi
    done
fi
# Nothing but the library, its headers, its packages, its licence, and the programs with their pages.
unexpected=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | grep -vE \
    '^(include/bmpdec\.(h|hpp)|lib/libbmpdec\.(a|so(\.[0-9.]+)?)|lib/cmake/bmpdec/[^/]+\.cmake|lib/pkgconfig/bmpdec\.pc|share/doc/bmpdec/LICENSE|bin/bmpdec(-splash)?|share/man/man1/bmpdec(-splash)?\.1)$' || true)
[[ -z $unexpected ]] || fail "installs more than the library: $(tr '\n' ' ' <<<"$unexpected")"

consume() { # name, extra configure arguments...
    local name=$1
    shift
    echo "check-install: consumer through $name"
    cmake -S "$root/cmake/consumer" -B "$work/$name" "$@" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; exit 1; }
    cmake --build "$work/$name" >>"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; exit 1; }
    ctest --test-dir "$work/$name" --output-on-failure
}

pc_env=(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig")
with_pkg_config() { (export "${pc_env[@]}" && "$@"); }
if ((arm)); then
    toolchain=$root/cmake/arm11-linux-gnueabi.cmake
    # The package lies outside the toolchain's sysroot: name it directly, or add the prefix to the
    # roots CMake searches.
    consume cmake-package-arm --toolchain "$toolchain" -Dbmpdec_DIR="$prefix/lib/cmake/bmpdec"
    consume cmake-package-arm-root --toolchain "$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix"
    with_pkg_config consume pkg-config-arm --toolchain "$toolchain" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DBMPDEC_CONSUMER_PKGCONFIG=ON
else
    consume cmake-package -DCMAKE_PREFIX_PATH="$prefix"
    with_pkg_config consume pkg-config -DBMPDEC_CONSUMER_PKGCONFIG=ON

    # The README's line for a Makefile build, with the rpath a prefix outside the loader's
    # paths needs.
    echo "check-install: consumer linked by hand with pkg-config"
    flags=$(with_pkg_config pkg-config --cflags --libs bmpdec)
    libdir=$(with_pkg_config pkg-config --variable=libdir bmpdec)
    # shellcheck disable=SC2086
    cc -std=c99 -Wall -Wextra -Werror -o "$work/consumer_by_hand" "$root/cmake/consumer/consumer.c" \
        $flags -Wl,-rpath,"$libdir"
    "$work/consumer_by_hand"
fi
echo "check-install: OK"
