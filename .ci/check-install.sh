#!/usr/bin/env bash
# Installs a configured build to a fresh prefix and builds the consumer project in cmake/consumer
# against it, once through the CMake package and once through pkg-config, then runs the consumer.
# With --arm the build is the ARM11 cross build: the consumer is cross built through the CMake
# package and run under qemu-arm.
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

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/bmpdec.h lib/libbmpdec.so lib/libbmpdec.so.1 lib/cmake/bmpdec/bmpdecConfig.cmake \
         lib/cmake/bmpdec/bmpdecConfigVersion.cmake lib/pkgconfig/bmpdec.pc; do
    [[ -e $prefix/$f ]] || { echo "check-install: $f is not installed" >&2; exit 1; }
done
[[ $(readlink "$prefix/lib/libbmpdec.so") == libbmpdec.so.1 ]] ||
    { echo "check-install: libbmpdec.so does not point at the SONAME link" >&2; exit 1; }

consume() { # name, extra configure arguments...
    local name=$1
    shift
    echo "check-install: consumer through $name"
    cmake -S "$root/cmake/consumer" -B "$work/$name" "$@" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log" >&2; exit 1; }
    cmake --build "$work/$name" >>"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; exit 1; }
    ctest --test-dir "$work/$name" --output-on-failure
}

if ((arm)); then
    # The package lies outside the toolchain's sysroot, so name it directly.
    consume cmake-package-arm --toolchain "$root/cmake/arm11-linux-gnueabi.cmake" \
        -Dbmpdec_DIR="$prefix/lib/cmake/bmpdec"
else
    consume cmake-package -DCMAKE_PREFIX_PATH="$prefix"
    PKG_CONFIG_PATH=$prefix/lib/pkgconfig PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig \
        consume pkg-config -DBMPDEC_CONSUMER_PKGCONFIG=ON
fi
echo "check-install: OK"
