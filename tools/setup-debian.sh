#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that bmpdec's build, tests and CI need, and only those the machine
# lacks (nothing to do, no apt-get and no sudo, when it has them all). This is the one list of
# them: the README's first command runs it as is, its ARM11 build with --arm, and .ci/run with
# --all (BMPDEC_CI_SKIP_APT=1 skips that).
#
# Usage: tools/setup-debian.sh [--arm] [--all] [--list]
#   (none)  what the README's two commands need: build, demo, every test of the default workflow
#   --arm   and the ARM cross compilers and qemu (arm11, arm11-static, arm11hf, armv7hf, aarch64)
#   --all   everything .ci/run uses: the above, sanitizers, fuzzing, instruction counts, the
#           benchmark and the README pictures
#   --list  print the packages of the chosen groups and stop
set -euo pipefail

# Each group says where it is used; add a package to the group of the step that needs it.
base=(
    cmake make g++ binutils pkg-config  # the presets (CMake 3.25 or later), the library, the tool
    libgtest-dev libgmock-dev googletest  # the unit tests (the ARM builds compile GoogleTest too)
    libpng-dev zlib1g-dev               # the tool's PNG output; the tests' CRC-32
    python3 git                         # tests/corpus/fetch_bmpsuite.py; .ci/check-subproject.sh; tools/attach.py
    man-db                              # the man page checks
)
arm=(
    g++-arm-linux-gnueabi               # arm11 presets: ARMv6 soft float (cmake/arm11-linux-gnueabi.cmake)
    g++-arm-linux-gnueabihf             # arm11hf and armv7hf presets: hard float (cmake/arm11hf-*, armv7-*)
    g++-aarch64-linux-gnu               # aarch64 preset: 64-bit ARM (cmake/aarch64-linux-gnu.cmake)
    qemu-user                           # qemu-arm and qemu-aarch64 run the ARM tests
)
ci=(
    ninja-build                         # .ci/check-recipes.sh builds as Yocto does
    rsync                               # .ci/check-recipes.sh copies the checkout as Buildroot does
    python3-venv                        # .ci/check-recipes.sh tries to install Conan
    clang libclang-rt-14-dev            # fuzz/ci.sh: libFuzzer with ASan and UBSan; the arm11-clang preset
    valgrind                            # bench/count_insns.sh, tests/work/work_bombs.sh: callgrind on x86-64
    libbenchmark-dev                    # bench/: the Google Benchmark program
    python3-matplotlib python3-pil      # docs/images/*.py: the README's pictures
    abigail-tools                       # .ci/check-abi-layout.sh: abidw and abidiff on the record layouts
    libasan8-armel-cross libubsan1-armel-cross  # the arm11-sanitize preset: ASan and UBSan on ARMv6
)

want=("${base[@]}")
list=0
for arg in "$@"; do
    case $arg in
    --arm) want+=("${arm[@]}") ;;
    --all) want+=("${arm[@]}" "${ci[@]}") ;;
    --list) list=1 ;;
    *) sed -n 's/^# \{0,1\}//; 8,13p' "$0" >&2; exit 2 ;;
    esac
done
mapfile -t want < <(printf '%s\n' "${want[@]}" | awk '!seen[$0]++')
if ((list)); then
    printf '%s\n' "${want[@]}"
    exit
fi

missing=()
for p in "${want[@]}"; do
    if [[ $(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null) != installed ]]; then
        missing+=("$p")
    fi
done
if ((${#missing[@]} == 0)); then
    echo "setup-debian: every package needed is installed"
    exit
fi

echo "setup-debian: installing ${missing[*]}"
sudo=()
if ((EUID != 0)); then
    command -v sudo >/dev/null || { echo "setup-debian: run this as root, or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt-get or dpkg that holds the lock rather than fail at once.
apt=(apt-get -qq -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update
"${sudo[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
