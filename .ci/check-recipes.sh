#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the configure, build and install lines that the Buildroot package and the Yocto recipe in
# packaging/ make their build systems run, cross for the ARM11, shared and static, with the
# options read from the recipes themselves; checks each installed tree; and builds the consumer
# project against each tree as a later package of the image would.
# The cross toolchain file is cmake/arm11-linux-gnueabi.cmake in place of the one Buildroot and
# Yocto generate for their own compilers (for Buildroot with the flags its file sets: -Os in
# CMAKE_<LANG>_FLAGS, Release flags without CMake's -O3); everything else is their lines as
# written below, with the compile commands written out, from which the optimisation level of the
# library's objects is checked: Buildroot's -Os, and -O2 for Yocto's lines, which name no build
# type and, with this toolchain file, no level.
# Buildroot builds from its copy of the checkout (its rsync line with the package's exclusions);
# Yocto both from this tree and from the commit its recipe fetches. The recipes' claims are
# checked too: the CMake each build system must provide (Buildroot's selection and its guard, the
# Yocto releases the layer claims), the layer's dependencies, the fetched commit, the hashes.
# Then the Conan recipe: `conan create` when Conan can be had, and a loud notice when it cannot.
# The tools option and the native variants are built too, and the installed tool run on a picture.
# Usage: check-recipes.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/arm11-linux-gnueabi.cmake
work=$(mktemp -d "${TMPDIR:-/tmp}/bmpdec-recipes.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check-recipes: $*" >&2; exit 1; }
jobs=4

# ---- What the recipes say ---------------------------------------------------------------------
mk=$root/packaging/buildroot/package/bmpdec/bmpdec.mk
bbs=("$root"/packaging/yocto/recipes-graphics/bmpdec/bmpdec_*.bb)
((${#bbs[@]} == 1)) && [[ -f ${bbs[0]} ]] || fail "the Yocto layer has not one bmpdec_VERSION.bb: ${bbs[*]}"
bb=${bbs[0]}
header_version() { # the version a bmpdec.h on standard input defines, as CMake reads it
    local part v=()
    local text
    text=$(cat)
    for part in MAJOR MINOR PATCH; do
        v+=("$(sed -n "s/^#define BMPDEC_VERSION_$part \([0-9]*\)$/\1/p" <<<"$text")")
    done
    local IFS=.
    echo "${v[*]}"
}
version=$(header_version <"$root/hdr/bmpdec.h")
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "hdr/bmpdec.h defines no version: '$version'"

# Make evaluates the package file with the infrastructure's macros empty and prints the options.
br_var() { # variable, [Buildroot settings, e.g. BR2_PACKAGE_BMPDEC_TOOLS=y]
    make -s -f - "cmake-package=" "host-cmake-package=" "${@:2}" <<EOF
include $mk
\$(info \$($1))
all: ; @:
EOF
}
[[ $(br_var BMPDEC_VERSION) == "$version" ]] || fail "bmpdec.mk has version $(br_var BMPDEC_VERSION), the header $version"
[[ $(br_var BMPDEC_LICENSE) == MIT && $(br_var BMPDEC_LICENSE_FILES) == LICENSE ]] ||
    fail "bmpdec.mk names another licence or licence file"
read -r -a br_opts <<<"$(br_var BMPDEC_CONF_OPTS)"
read -r -a br_tools_opts <<<"$(br_var BMPDEC_CONF_OPTS BR2_PACKAGE_BMPDEC_TOOLS=y)"
read -r -a br_host_opts <<<"$(br_var HOST_BMPDEC_CONF_OPTS)"
[[ " ${br_opts[*]} " == *" -DBMPDEC_BUILD_TOOLS=OFF "* && " ${br_tools_opts[*]} " == *" -DBMPDEC_BUILD_TOOLS=ON "* &&
   " ${br_host_opts[*]} " == *" -DBMPDEC_BUILD_TOOLS=ON "* ]] ||
    fail "bmpdec.mk does not build the tools exactly with BR2_PACKAGE_BMPDEC_TOOLS and for host-bmpdec"
grep -q '^config BR2_PACKAGE_BMPDEC_TOOLS$' "$(dirname "$mk")/Config.in" &&
    grep -q '^config BR2_PACKAGE_HOST_BMPDEC$' "$(dirname "$mk")/Config.in.host" &&
    grep -q 'package/bmpdec/Config.in.host"$' "$root/packaging/buildroot/Config.in" ||
    fail "the Buildroot tree does not offer BR2_PACKAGE_BMPDEC_TOOLS and BR2_PACKAGE_HOST_BMPDEC"

bb_var() { # the double-quoted value of a plain assignment in the recipe
    python3 - "$bb" "$1" <<'PY'
import re, sys
text = open(sys.argv[1]).read().replace("\\\n", " ")
m = re.search(r'^' + re.escape(sys.argv[2]) + r'\s*(\?\??|:)?=\s*"([^"]*)"', text, re.M)
print(m.group(2) if m else "")
PY
}
# The Yocto recipe is named for the release it fetches, which may be older than this tree.
bb_version=${bb##*/bmpdec_}
bb_version=${bb_version%.bb}
[[ $(printf '%s\n' "$bb_version" "$version" | sort -V | tail -n 1) == "$version" ]] ||
    fail "the Yocto recipe is named for $bb_version, later than this tree's $version"
read -r -a oe_opts <<<"$(bb_var EXTRA_OECMAKE)"
pkgconfig_static=$(bb_var 'PACKAGECONFIG[static]')
oe_static=${pkgconfig_static%%,*}
oe_shared=${pkgconfig_static#*,}
[[ -n $oe_static && -n $oe_shared ]] || fail "the Yocto recipe has no PACKAGECONFIG[static]"
pkgconfig_tools=$(bb_var 'PACKAGECONFIG[tools]')
oe_tools=${pkgconfig_tools%%,*}
oe_no_tools=${pkgconfig_tools#*,}
oe_no_tools=${oe_no_tools%%,*}
[[ $oe_tools == -DBMPDEC_BUILD_TOOLS=ON && $oe_no_tools == -DBMPDEC_BUILD_TOOLS=OFF ]] ||
    fail "the Yocto recipe's PACKAGECONFIG[tools] is not the tools' switch: '$pkgconfig_tools'"
[[ " $(bb_var BBCLASSEXTEND) " == *" native "* && " $(bb_var PACKAGECONFIG:class-native) " == *" tools "* ]] ||
    fail "the Yocto recipe has no native variant with the tools"
md5=$(md5sum "$root/LICENSE" | cut -d' ' -f1)
grep -q "file://LICENSE;md5=$md5\"" "$bb" || fail "LIC_FILES_CHKSUM does not match LICENSE (md5 $md5)"
for opt in "${br_opts[@]}" "${oe_opts[@]}"; do
    [[ $opt == -DBMPDEC_BUILD_TESTS=OFF || $opt != *TESTS* ]] || fail "a recipe builds the tests: $opt"
done

# ---- The CMake each build system must provide --------------------------------------------------
cmake_min=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")
[[ -n $cmake_min ]] || fail "CMakeLists.txt names no minimum CMake version"
older_cmake=${cmake_min%.*}.$((${cmake_min#*.} - 1))
br_config=$root/packaging/buildroot/package/bmpdec/Config.in
grep -qE "^\s*select BR2_HOST_CMAKE_AT_LEAST_${cmake_min/./_}( |$)" "$br_config" ||
    fail "the Buildroot Config.in does not select BR2_HOST_CMAKE_AT_LEAST_${cmake_min/./_}"
# The package file's guard: quiet where Buildroot asks for that CMake, an error where it asks
# for less or names no version (a Buildroot without the selection).
br_guard() { # the value of BR2_HOST_CMAKE_AT_LEAST
    printf 'include %s\nall: ; @:\n' "$mk" |
        make -s -f - cmake-package= BR2_PACKAGE_BMPDEC=y "BR2_HOST_CMAKE_AT_LEAST=$1" 2>&1
}
out=$(br_guard "\"$cmake_min\"") || fail "bmpdec.mk refuses host CMake $cmake_min: $out"
for v in "\"$older_cmake\"" ""; do
    out=$(br_guard "$v") && fail "bmpdec.mk accepts host CMake ${v:-of no version}"
    [[ $out == *"bmpdec needs CMake $cmake_min"* ]] || fail "bmpdec.mk fails otherwise on host CMake ${v:-of no version}: $out"
done
br_hash=$root/packaging/buildroot/package/bmpdec/bmpdec.hash
grep -qE "^sha256 +$(sha256sum "$root/LICENSE" | cut -d' ' -f1) +LICENSE$" "$br_hash" ||
    fail "bmpdec.hash has no sha256 line matching LICENSE"

# Each Yocto release's CMake; a series the layer claims must be listed here, at the version its
# openembedded-core ships.
declare -A yocto_cmake=([kirkstone]=3.22 [langdale]=3.24 [mickledore]=3.25 [nanbield]=3.27
    [scarthgap]=3.28 [styhead]=3.30 [walnascar]=3.31)
layer=$root/packaging/yocto/conf/layer.conf
series=$(sed -n 's/^LAYERSERIES_COMPAT_bmpdec *= *"\(.*\)"/\1/p' "$layer")
[[ -n $series ]] || fail "layer.conf claims no release series"
for s in $series; do
    v=${yocto_cmake[$s]:-}
    [[ -n $v ]] || fail "layer.conf claims $s, whose CMake version this script does not know"
    [[ $(printf '%s\n' "$cmake_min" "$v" | sort -V | head -n 1) == "$cmake_min" ]] ||
        fail "layer.conf claims $s, whose CMake $v is older than $cmake_min"
done
grep -qE '^LAYERDEPENDS_bmpdec *= *"[^"]*\bcore\b' "$layer" || fail "layer.conf has no LAYERDEPENDS on core"

# The commit the Yocto recipe fetches: in this history, of the recipe's version, with its licence.
srcrev=$(bb_var SRCREV)
src_uri=$(bb_var SRC_URI)
[[ $srcrev =~ ^[0-9a-f]{40}$ ]] || fail "the Yocto recipe's SRCREV is not a full commit id: '$srcrev'"
[[ $src_uri == '${BMPDEC_GIT};destsuffix=${BP}' && $src_uri != *tag=* ]] ||
    fail "the Yocto recipe's SRC_URI is not the git repository at SRCREV: '$src_uri'"
[[ $(bb_var BMPDEC_GIT) == 'git://${FILE_DIRNAME}/../../../..;protocol=file;branch=main' &&
   $(cd "$(dirname "$bb")/../../../.." && pwd) == "$root" ]] ||
    fail "the Yocto recipe's default BMPDEC_GIT is not the repository holding the layer"
git -C "$root" merge-base --is-ancestor "$srcrev" HEAD 2>/dev/null ||
    fail "SRCREV $srcrev is not a commit of this repository's history (a shallow clone?)"
[[ $(git -C "$root" show "$srcrev:hdr/bmpdec.h" | header_version) == "$bb_version" ]] ||
    fail "SRCREV $srcrev is not version $bb_version, which the recipe is named for"
[[ $(git -C "$root" show "$srcrev:LICENSE" | md5sum | cut -d' ' -f1) == "$md5" ]] ||
    fail "LIC_FILES_CHKSUM does not match the LICENSE of SRCREV $srcrev"

# ---- The installed tree -----------------------------------------------------------------------
# A 1 x 1 picture of one red pixel, for the installed tool to decode.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0%16s\0\0\xff\0' |
    tr ' ' '\0' >"$work/red.bmp"

# The installed programs, and the tool's version and the red pixel converted to PPM.
check_tool() { # name, DESTDIR, version, machine (arm or host)
    local name=$1 usr=$2/usr version=$3 run=() out
    [[ $4 == arm ]] && run=(qemu-arm -L /usr/arm-linux-gnueabi)
    local program
    for program in bmpdec bmpdec-splash; do
        [[ -x $usr/bin/$program && -f $usr/share/man/man1/$program.1 ]] ||
            fail "$name: $program or its man page is not installed"
    done
    out=$("${run[@]}" "$usr/bin/bmpdec" --version) || fail "$name: bmpdec --version failed"
    [[ $out == "bmpdec $version" ]] || fail "$name: bmpdec --version says '$out'"
    "${run[@]}" "$usr/bin/bmpdec" "$work/red.bmp" "$work/$name-red.ppm" || fail "$name: bmpdec failed on a BMP file"
    [[ $(od -An -tx1 "$work/$name-red.ppm" | tr -d ' \n') == "$(printf 'P6\n1 1\n255\n' | od -An -tx1 | tr -d ' \n')ff0000" ]] ||
        fail "$name: bmpdec did not write the red pixel"
    echo "check-recipes: $name: the installed tool decodes a BMP file ($4)"
}

check_tree() { # name, DESTDIR, kind, version, [source tree, whose checks hold its library],
               # [with the programs: arm or host]
    local name=$1 dest=$2 kind=$3 version=$4 tree=${5:-$root} programs=${6:-} usr=$2/usr lib
    local nm=arm-linux-gnueabi-nm readelf=arm-linux-gnueabi-readelf
    [[ $programs == host ]] && nm=nm readelf=readelf
    for f in include/bmpdec.h include/bmpdec.hpp lib/cmake/bmpdec/bmpdecConfig.cmake \
             lib/cmake/bmpdec/bmpdecTargets.cmake lib/pkgconfig/bmpdec.pc share/doc/bmpdec/LICENSE; do
        [[ -e $usr/$f ]] || fail "$name: /usr/$f is not installed"
    done
    if [[ $kind == shared ]]; then
        lib=$usr/lib/libbmpdec.so.$version
        [[ -f $lib && -L $usr/lib/libbmpdec.so.1 && -L $usr/lib/libbmpdec.so ]] ||
            fail "$name: libbmpdec.so, .so.1 and .so.$version are not all installed"
        NM=$nm READELF=$readelf "$tree/.ci/check-abi.sh" "$lib" >/dev/null ||
            fail "$name: the installed library fails the ABI check"
    else
        lib=$usr/lib/libbmpdec.a
        [[ -f $lib && -z $(ls "$usr"/lib/libbmpdec.so* 2>/dev/null) ]] ||
            fail "$name: a static build must install libbmpdec.a alone"
        READELF=$readelf "$tree/.ci/check-archive.sh" "$lib" >/dev/null ||
            fail "$name: the installed archive fails its check"
    fi
    local others shipped='include/bmpdec\.(h|hpp)|lib/libbmpdec\.(a|so(\.[0-9.]+)?)|lib/cmake/bmpdec/[^/]+\.cmake|lib/pkgconfig/bmpdec\.pc|share/doc/bmpdec/LICENSE'
    # The programs are bmpdec's own: the tool and whatever else it installs beside it.
    [[ -n $programs ]] && shipped+='|bin/bmpdec(-[a-z]+)?|share/man/man1/bmpdec(-[a-z]+)?\.1'
    others=$(cd "$dest" && find . -type f -o -type l | sed 's|^\./||' | grep -vE "^usr/($shipped)\$" || true)
    [[ -z $others ]] || fail "$name: installs more than ${programs:+the programs and }the library: $(tr '\n' ' ' <<<"$others")"
    [[ -z $programs ]] || check_tool "$name" "$dest" "$version" "$programs"
    echo "check-recipes: $name: installed tree OK ($kind, $(cd "$usr" && du -b "${lib#"$usr"/}" | cut -f1) bytes)"
}

# A later package of the image, finding bmpdec in the sysroot it was installed to: through the
# CMake package with CMAKE_FIND_ROOT_PATH at the sysroot (as the build systems' toolchain files
# set it), and through pkg-config with PKG_CONFIG_SYSROOT_DIR (as their pkg-config wrappers do).
# The consumer comes from the tree that was built, so that SRCREV's install meets SRCREV's own.
consumers() { # name, sysroot, [source tree]
    local name=$1 sysroot=$2 tree=${3:-$root} consumer=$work/consumer-$1
    cmake -S "$tree/cmake/consumer" -B "$consumer" --toolchain "$toolchain" \
        -DCMAKE_FIND_ROOT_PATH="$sysroot" >"$consumer.log" 2>&1 &&
        cmake --build "$consumer" >>"$consumer.log" 2>&1 &&
        ctest --test-dir "$consumer" --output-on-failure >>"$consumer.log" 2>&1 ||
        { cat "$consumer.log" >&2; fail "$name: the consumer failed through the CMake package"; }
    (export PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_LIBDIR="$sysroot/usr/lib/pkgconfig" &&
        cmake -S "$tree/cmake/consumer" -B "$consumer-pc" --toolchain "$toolchain" \
            -DCMAKE_FIND_ROOT_PATH="$sysroot" -DBMPDEC_CONSUMER_PKGCONFIG=ON &&
        cmake --build "$consumer-pc" && ctest --test-dir "$consumer-pc" --output-on-failure) \
        >"$consumer-pc.log" 2>&1 || { cat "$consumer-pc.log" >&2; fail "$name: the consumer failed through pkg-config"; }
    echo "check-recipes: $name: consumers built against the sysroot (CMake package, pkg-config) and run under qemu"
}

# ---- Buildroot: package/pkg-cmake.mk's configure, build and staging install -------------------
# Buildroot's toolchainfile.cmake puts the target's CFLAGS (BR2_OPTIMIZE_S: -Os) in
# CMAKE_<LANG>_FLAGS and keeps CMake's -O3 out of the Release flags.
br_toolchain=$work/buildroot-toolchainfile.cmake
cat >"$br_toolchain" <<EOF
include($toolchain)
set(br_cflags "\${BMPDEC_ARM_CPU_FLAGS} -D_LARGEFILE_SOURCE -D_LARGEFILE64_SOURCE -D_FILE_OFFSET_BITS=64 -Os -g0 -D_FORTIFY_SOURCE=1")
set(CMAKE_C_FLAGS "\${br_cflags}" CACHE STRING "Buildroot CFLAGS")
set(CMAKE_CXX_FLAGS "\${br_cflags}" CACHE STRING "Buildroot CXXFLAGS")
set(CMAKE_C_FLAGS_RELEASE " -DNDEBUG" CACHE STRING "Release CFLAGS")
set(CMAKE_CXX_FLAGS_RELEASE " -DNDEBUG" CACHE STRING "Release CXXFLAGS")
EOF

# The level the compiler takes for every object of the library.
check_level() { # name, build folder, level
    local out
    out=$("$root/.ci/optimisation-levels.py" "$2" --expect "$3" 2>&1) || fail "$1: $out"
    echo "check-recipes: $1: the library's objects are built at $3"
}
# The local site method copies the checkout as pkg-generic.mk does, with the package's exclusions.
read -r -a br_rsync_excl <<<"$(br_var BMPDEC_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS)"
br_src=$work/buildroot-src
mkdir -p "$root/build" # CI's and a developer's tree have one; the copy must not
rsync -au --chmod=u=rwX,go=rX --exclude .svn --exclude .git --exclude .hg --exclude .bzr \
    --exclude CVS "${br_rsync_excl[@]}" "$root/" "$br_src" || fail "buildroot: the rsync copy failed"
[[ ! -e $br_src/build ]] || fail "buildroot: the local site's copy holds build/ (BMPDEC_OVERRIDE_SRCDIR_RSYNC_EXCLUSIONS)"
[[ -f $br_src/CMakeLists.txt && -d $br_src/tests ]] || fail "buildroot: the local site's copy lost the sources"
echo "check-recipes: buildroot: local site copied without build/ ($(du -sb "$br_src" | cut -f1) bytes)"

buildroot() { # kind: shared, static or tools (shared, with BR2_PACKAGE_BMPDEC_TOOLS)
    local kind=$1 shared=ON build=$work/buildroot-$1 staging=$work/buildroot-$1-staging
    local opts=("${br_opts[@]}")
    [[ $kind == static ]] && shared=OFF # BR2_STATIC_LIBS
    [[ $kind == tools ]] && opts=("${br_tools_opts[@]}")
    mkdir -p "$build"
    (cd "$build" && rm -f CMakeCache.txt &&
        cmake "$br_src" \
            -DCMAKE_TOOLCHAIN_FILE="$br_toolchain" \
            -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="/usr" \
            -DCMAKE_COLOR_MAKEFILE=OFF \
            -DBUILD_DOC=OFF \
            -DBUILD_DOCS=OFF \
            -DBUILD_EXAMPLE=OFF \
            -DBUILD_EXAMPLES=OFF \
            -DBUILD_TEST=OFF \
            -DBUILD_TESTS=OFF \
            -DBUILD_TESTING=OFF \
            -DBUILD_SHARED_LIBS=$shared \
            --no-warn-unused-cli \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            "${opts[@]}") >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "buildroot-$kind: configure failed"; }
    check_level "buildroot-$kind" "$build" -Os
    make -j$jobs -C "$build" >>"$build.log" 2>&1 || { cat "$build.log" >&2; fail "buildroot-$kind: build failed"; }
    make -C "$build" DESTDIR="$staging" install/fast >>"$build.log" 2>&1 ||
        { cat "$build.log" >&2; fail "buildroot-$kind: install failed"; }
    if [[ $kind == tools ]]; then
        check_tree "buildroot-$kind" "$staging" shared "$version" "$root" arm
    else
        check_tree "buildroot-$kind" "$staging" "$kind" "$version"
        consumers "buildroot-$kind" "$staging"
    fi
}

# host-bmpdec: package/pkg-cmake.mk's host configure (the build machine's compiler, HOST_CFLAGS,
# HOST_DIR as the prefix), build and install.
buildroot_host() {
    local build=$work/buildroot-host host_dir=$work/buildroot-host-dir/usr
    mkdir -p "$build"
    (cd "$build" && rm -f CMakeCache.txt &&
        cmake "$br_src" \
            -DCMAKE_INSTALL_SO_NO_EXE=0 \
            -DCMAKE_FIND_ROOT_PATH="$host_dir" \
            -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM="BOTH" \
            -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY="BOTH" \
            -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE="BOTH" \
            -DCMAKE_INSTALL_PREFIX="$host_dir" \
            -DCMAKE_C_FLAGS="-O2 -I$host_dir/include" \
            -DCMAKE_CXX_FLAGS="-O2 -I$host_dir/include" \
            -DCMAKE_EXE_LINKER_FLAGS="-L$host_dir/lib -Wl,-rpath,$host_dir/lib" \
            -DCMAKE_SHARED_LINKER_FLAGS="-L$host_dir/lib -Wl,-rpath,$host_dir/lib" \
            -DCMAKE_C_COMPILER=gcc \
            -DCMAKE_CXX_COMPILER=g++ \
            -DCMAKE_COLOR_MAKEFILE=OFF \
            -DBUILD_DOC=OFF \
            -DBUILD_DOCS=OFF \
            -DBUILD_EXAMPLE=OFF \
            -DBUILD_EXAMPLES=OFF \
            -DBUILD_TEST=OFF \
            -DBUILD_TESTS=OFF \
            -DBUILD_TESTING=OFF \
            --no-warn-unused-cli \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            "${br_host_opts[@]}") >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "buildroot-host: configure failed"; }
    check_level buildroot-host "$build" -O2
    make -j$jobs -C "$build" >>"$build.log" 2>&1 || { cat "$build.log" >&2; fail "buildroot-host: build failed"; }
    make -C "$build" install/fast >>"$build.log" 2>&1 || { cat "$build.log" >&2; fail "buildroot-host: install failed"; }
    check_tree buildroot-host "${host_dir%/usr}" shared "$version" "$root" host
}

# ---- Yocto: cmake.bbclass's do_configure, do_compile and do_install ---------------------------
yocto() { # kind: shared, static, tools (PACKAGECONFIG += "tools") or native; sources, name, version
    local kind=$1 src=$2 name=$3-$1 version=$4 pkgconfig=$oe_shared tools=$oe_no_tools
    local build=$work/$name dest=$work/$name-image cross=$toolchain
    [[ $kind == static ]] && pkgconfig=$oe_static # PACKAGECONFIG += "static"
    [[ $kind == tools || $kind == native ]] && tools=$oe_tools
    # The native class's toolchain file names the build machine's own compilers.
    [[ $kind == native ]] && cross=$work/native-toolchain.cmake && : >"$cross"
    mkdir -p "$build"
    (cd "$build" &&
        cmake \
            -G Ninja -DCMAKE_MAKE_PROGRAM=ninja \
            "$src" \
            -DCMAKE_INSTALL_PREFIX:PATH=/usr \
            -DCMAKE_INSTALL_BINDIR:PATH=bin \
            -DCMAKE_INSTALL_SBINDIR:PATH=sbin \
            -DCMAKE_INSTALL_LIBEXECDIR:PATH=libexec \
            -DCMAKE_INSTALL_SYSCONFDIR:PATH=/etc \
            -DCMAKE_INSTALL_SHAREDSTATEDIR:PATH=../com \
            -DCMAKE_INSTALL_LOCALSTATEDIR:PATH=/var \
            -DCMAKE_INSTALL_LIBDIR:PATH=lib \
            -DCMAKE_INSTALL_INCLUDEDIR:PATH=include \
            -DCMAKE_INSTALL_DATAROOTDIR:PATH=share \
            -DPYTHON_EXECUTABLE:PATH=python3 \
            -DPython_EXECUTABLE:PATH=python3 \
            -DPython3_EXECUTABLE:PATH=python3 \
            -DLIB_SUFFIX= \
            -DCMAKE_INSTALL_SO_NO_EXE=0 \
            -DCMAKE_TOOLCHAIN_FILE:FILEPATH="$cross" \
            -DCMAKE_NO_SYSTEM_FROM_IMPORTED=1 \
            -DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON \
            -DFETCHCONTENT_FULLY_DISCONNECTED=ON \
            "${oe_opts[@]}" "$pkgconfig" "$tools" \
            -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
            -Wno-dev) >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "$name: do_configure failed"; }
    # The tree's own build; the fetched commit may predate the choice of level.
    [[ $src != "$root" ]] || check_level "$name" "$build" -O2
    cmake --build "$build" --target all -- -j $jobs >>"$build.log" 2>&1 ||
        { cat "$build.log" >&2; fail "$name: do_compile failed"; }
    DESTDIR="$dest" cmake --build "$build" --target install -- >>"$build.log" 2>&1 ||
        { cat "$build.log" >&2; fail "$name: do_install failed"; }
    case $kind in
    tools) check_tree "$name" "$dest" shared "$version" "$src" arm ;;
    native) check_tree "$name" "$dest" shared "$version" "$src" host ;;
    *) check_tree "$name" "$dest" "$kind" "$version" "$src"
       consumers "$name" "$dest" "$src" ;;
    esac
}

for kind in shared static; do
    buildroot "$kind"
    yocto "$kind" "$root" yocto "$version"
done
# The programs: on the target, and for the build machine (host-bmpdec, bmpdec-native).
buildroot tools
buildroot_host
yocto tools "$root" yocto "$version"
yocto native "$root" yocto "$version"
# What the recipe fetches: SRCREV's tree, unpacked as ${BP}.
fetched=$work/yocto-fetch/bmpdec-$bb_version
mkdir -p "$fetched"
git -C "$root" archive "$srcrev" | tar -x -C "$fetched"
yocto shared "$fetched" yocto-srcrev "$bb_version"

# ---- Conan ------------------------------------------------------------------------------------
if ! command -v conan >/dev/null; then
    # Conan comes from the Python package index only; into a virtual environment of its own, since
    # Debian's Python refuses packages installed beside its own.
    { python3 -m venv "$work/venv" &&
        "$work/venv/bin/python" -m pip install --quiet --disable-pip-version-check --retries 0 \
            --timeout 15 conan && export PATH="$work/venv/bin:$PATH"; } >"$work/pip.log" 2>&1 || true
    hash -r
fi
if command -v conan >/dev/null; then
    conan profile detect --exist-ok >/dev/null
    for shared in False True; do
        echo "check-recipes: conan create (shared=$shared)"
        conan create "$root/packaging/conan" --build=missing -o "bmpdec/*:shared=$shared" ||
            fail "conan create failed (shared=$shared)"
    done
    echo "check-recipes: Conan recipe built and tested"
else
    cat >&2 <<EOF

!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!
!!  THE CONAN CHECK DID NOT RUN: Conan is not installed and could not be installed
!!  (pip install conan: $(tail -n 1 "$work/pip.log" 2>/dev/null | cut -c1-100))
!!  packaging/conan/conanfile.py has NOT been built or tested by this run.
!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!

EOF
    echo "check-recipes: Buildroot and Yocto lines OK; Conan NOT CHECKED"
    # For the summary at the end of .ci/run.
    [[ -z ${BMPDEC_CI_NOT_CHECKED:-} ]] || echo "the Conan recipe (conan create): Conan could not be installed" >>"$BMPDEC_CI_NOT_CHECKED"
    exit 0
fi
echo "check-recipes: OK"
