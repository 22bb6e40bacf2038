#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per source pixel spent decoding the generated 4000 x 3000 images, for the cases
# that have targets, with whole-file and 4 KiB delivery:
#   x86-64: decode_cli under callgrind, counting only inside BMP_decode_row_pp (so image
#           generation, the query and init do not count), one decode;
#   ARMv6:  decode_cli built for the ARM1176 and run under qemu-arm with the instruction-counting
#           plugin, one decode and two decodes, the difference being one whole decode;
#   AArch64 (--aarch64, not by default): the same built for ARMv8-A (the portable loops), under
#           qemu-aarch64 -cpu cortex-a53; no targets are set for it.
# Prints one markdown table per machine with the targets next to the measured figures; on ARMv6
# also the code each case runs: the bytes of the library's 32-byte lines of code that one decode
# (with the query and init before it) runs at least once, whole file or 4 KiB delivery, whichever
# is more.
#
# usage: bench/count_insns.sh [--x86] [--arm] [--aarch64] [--jobs N] [--keep DIR] [--variants] [--counts FILE] [CASE...]
#        bench/count_insns.sh --footprint [--size W H] [--max-code BYTES] [CASE...]
#   CASE is KIND-FORMAT-sSCALE (for instance 24-rgb565-s1, or 24-rgb565d-s1 dithered); by default
#   every target case.
#   --keep DIR keeps the callgrind profiles and run logs there (callgrind_annotate DIR/x86.*.cg).
#   --counts FILE also writes the exact count of every decode measured, one line each:
#              machine, case, delivery (whole, 4k, or whole-vN for a content variation),
#              instructions of one decode (tab-separated; tools/update-figures.sh reads it).
#   --variants also decodes each case's image in the generator's other content variations
#              (noise, detail, run lengths, share of absolute runs), whole file, and prints the
#              lowest and highest figure over all of them beside the usual one, and the last
#              variation (the finest poster, the noisiest photo) over the usual one.
#   --footprint only measures, on ARMv6, the code each case runs, from one decode of a W x H
#              image (default 1000 x 750) per delivery, and with --max-code fails when a case runs
#              more than BYTES of library code.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
x86_dir=${BMPDEC_BENCH_DIR:-$root/build/bench}
arm_dir=${BMPDEC_BENCH_ARM_DIR:-$root/build/bench-arm}
a64_dir=${BMPDEC_BENCH_A64_DIR:-$root/build/bench-aarch64}
tools_dir=${BMPDEC_TOOLS_DIR:-$root/bench}

do_x86=0
do_arm=0
do_a64=0
jobs=$(nproc)
keep=
variants=0
counts=
footprint=0
max_code=0
width=4000
height=3000
cases=()
while (($#)); do
    case $1 in
    --x86) do_x86=1 ;;
    --arm) do_arm=1 ;;
    --aarch64) do_a64=1 ;;
    --jobs) jobs=$2; shift ;;
    --keep) keep=$2; shift ;;
    --variants) variants=1 ;;
    --counts) counts=$2; shift ;;
    --footprint) footprint=1; do_arm=1; width=1000; height=750 ;;
    --size) width=$2; height=$3; shift 2 ;;
    --max-code) max_code=$2; shift ;;
    -h | --help) sed -n '2,28p' "$0"; exit 0 ;;
    *) cases+=("$1") ;;
    esac
    shift
done
if ((!do_x86 && !do_arm && !do_a64)); then do_x86=1; do_arm=1; fi
pixels=$((width * height))

# case, x86 target, ARM target ("-": none set)
targets=(
    "24-rgb888-s1 5 6"
    "24-rgb565-s1 6 7"
    "32-rgb888-s1 4 5"
    "32-rgb565-s1 5 6"
    "8-rgb888-s1 4 4"
    "8-rgb565-s1 4 4"
    "4-rgb888-s1 5 -"
    "4-rgb565-s1 5 6"
    "1-rgb888-s1 5 -"
    "1-rgb565-s1 5 6"
    "rle8-rgb565-s1 3 3"
    "rle4-rgb565-s1 3 3"
    "16bf-rgb565-s1 1.5 1.5"
    "16-rgb565-s1 3 3"
    "16-rgb888-s1 - 5"
    "16bf-rgb888-s1 - 5"
    "rle8-rgb888-s1 - 1.95"
    "rle4-rgb888-s1 - 2.1"
    "24-rgb565-s4 5 6.5"
    "32-rgb565-s4 5 6.5"
    "8-rgb565-s4 5 7"
    "4-rgb565-s4 5 5"
    "1-rgb565-s4 5 4.5"
    "16-rgb565-s4 8 8"
    "16bf-rgb565-s4 8 8"
    "rle8-rgb565-s4 5 5.5"
    "rle4-rgb565-s4 5 6"
    "24-rgb565-s13 5 5.5"
    "32-rgb565-s13 5 5.5"
    "8-rgb565-s13 5 6"
    "4-rgb565-s13 5 3.5"
    "1-rgb565-s13 5 2.5"
    "16-rgb565-s13 7 7"
    "16bf-rgb565-s13 7 7"
    "rle8-rgb565-s13 5 3"
    "rle4-rgb565-s13 5 3.5"
    "24-rgb888-s4 - 6.8"
    "8-rgb888-s4 - -"
    "24-rgb888-s13 - -"
    "8-rgb888-s13 - -"
    "rle8-rgb888-s13 - -"
    # Dithered rows (a format name ending in d): at most 3 more a source pixel than undithered at
    # scale 1, 0.3 more scaled.
    "24-rgb565d-s1 +3 +3"
    "8-rgb565d-s1 +3 +3"
    "24-rgb565d-s4 +0.3 +0.3"
    "8-rgb565d-s4 +0.3 +0.3"
    "24-rgb666-s4 - -"
    "24-rgb666d-s4 +0.3 +0.3"
    "24-rgb555-s4 - -"
    "24-rgb555d-s4 +0.3 +0.3"
    "24-rgb565d-s13 +0.3 +0.3"
    "8-rgb565d-s13 +0.3 +0.3"
    "rle8-rgb565d-s13 +0.3 +0.3"
    "24-rgb666-s13 - -"
    "24-rgb666d-s13 +0.3 +0.3"
    "24-rgb555-s13 - -"
    "24-rgb555d-s13 +0.3 +0.3"
)
if ((${#cases[@]})); then
    selected=()
    for c in "${cases[@]}"; do
        found=0
        for t in "${targets[@]}"; do
            if [[ ${t%% *} == "$c" ]]; then selected+=("$t"); found=1; fi
        done
        ((found)) || selected+=("$c - -")
    done
    targets=("${selected[@]}")
fi

work=$(mktemp -d)
cleanup() {
    if [[ -n $keep ]]; then mkdir -p "$keep" && cp "$work"/* "$keep"/ 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Runs the queued commands with at most $jobs at a time.
throttle() {
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
}

build_x86() {
    cmake -S "$root" -B "$x86_dir" -DBMPDEC_BUILD_BENCH=ON -DBMPDEC_BUILD_TESTS=OFF \
        -DBMPDEC_BUILD_TOOLS=OFF -DBMPDEC_BUILD_FUZZ=OFF -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log"
    cmake --build "$x86_dir" --target bmpdec_decode_cli -j "$jobs" >>"$work/cmake.log" ||
        { cat "$work/cmake.log" >&2; exit 1; }
    x86_cli=$x86_dir/bench/decode_cli
}

build_arm() {
    mkdir -p "$arm_dir/lib"
    # BMPDEC_BENCH_ARM_FLAGS adds flags, for instance -DBMPDEC_PORTABLE=1 to count the portable
    # loops. The library's objects are built on their own and linked first, so that its code is
    # one range of the program, which the plugin's footprint covers.
    local flags=(-std=c++20 -O2 -mcpu=arm1176jzf-s ${BMPDEC_BENCH_ARM_FLAGS:-} -fno-exceptions
        -fno-rtti -DBMPDEC_BUILD -DNDEBUG -Ihdr -Ic_src -Ibench -Itestkit)
    local objs=() src pids=() pid
    for src in c_src/*.cpp c_src/read_bmp/*.cpp; do
        objs+=("$arm_dir/lib/$(basename "${src%.cpp}").o")
        rm -f "${objs[-1]}"
        (cd "$root" && arm-linux-gnueabi-g++ "${flags[@]}" -c "$src" -o "${objs[-1]}") &
        pids+=($!)
    done
    # A file that fails to compile must not leave an earlier build's object to be measured.
    for pid in "${pids[@]}"; do wait "$pid" || { echo "ARM build failed" >&2; exit 1; }; done
    (cd "$root" && arm-linux-gnueabi-g++ "${flags[@]}" -static "${objs[@]}" \
        bench/decode_cli.cpp bench/decode.cpp bench/image_gen.cpp bench/claimed_size.cpp \
        testkit/*.cpp -Wl,-Map="$arm_dir/decode_cli.map" -o "$arm_dir/decode_cli")
    cc -shared -fPIC -O2 -o "$arm_dir/libinsncount.so" "$tools_dir/insncount.c"
    arm_cli=$arm_dir/decode_cli
    # From the start of the library's first code section to the end of its last, in the program,
    # from the link map.
    local lo= hi=0 addr size
    while read -r addr size; do
        if [[ -z $lo ]] || ((addr < lo)); then lo=$((addr)); fi
        if ((addr + size > hi)); then hi=$((addr + size)); fi
    done < <(awk -v dir="$arm_dir/lib/" '
        # A section line gives name, address, size and object, or the name alone with the rest
        # on the next line.
        /^ \.text/ { if (NF == 1) { getline; $0 = "x " $0 } if (index($4, dir) == 1 && $2 + 0 != 0 && $3 != "0x0") print $2, $3 }
        ' "$arm_dir/decode_cli.map")
    arm_range=$(printf '%x-%x' "$lo" "$hi")
}

# The same program for AArch64, its library compiled with it.
build_a64() {
    mkdir -p "$a64_dir"
    (cd "$root" && aarch64-linux-gnu-g++ -std=c++20 -O2 -march=armv8-a ${BMPDEC_BENCH_A64_FLAGS:-} \
        -fno-exceptions -fno-rtti -DBMPDEC_BUILD -DNDEBUG -Ihdr -Ic_src -Ibench -Itestkit -static \
        c_src/*.cpp c_src/read_bmp/*.cpp bench/decode_cli.cpp bench/decode.cpp bench/image_gen.cpp \
        bench/claimed_size.cpp testkit/*.cpp -o "$a64_dir/decode_cli") || { echo "AArch64 build failed" >&2; exit 1; }
    cc -shared -fPIC -O2 -o "$a64_dir/libinsncount.so" "$tools_dir/insncount.c"
    a64_cli=$a64_dir/decode_cli
}

# Total instructions collected inside the row calls for one decode.
count_x86() { # case delivery [variant]
    local out=$work/x86.$1-$2${3:+.v$3}
    BMPDEC_BENCH_VARIANT=${3:-0} valgrind --tool=callgrind --collect-atstart=no --toggle-collect=BMP_decode_row_pp \
        --callgrind-out-file="$out.cg" "$x86_cli" "$1-$2" 1 >"$out.log" 2>&1 ||
        { echo "x86 $1-$2 failed:" >&2; tail -3 "$out.log" >&2; echo "failed" >"$out"; return; }
    awk '/^(summary|totals):/ { n = $2 } END { print n }' "$out.cg" >"$out"
    # valgrind counts every byte that a rep movsb or rep stosb moves as one instruction, so the
    # figure is also given without what the C library's memcpy, memmove and memset spent.
    callgrind_annotate --inclusive=no --threshold=100 "$out.cg" 2>/dev/null |
        awk '/:__?(mem(cpy|move|set))|:(memcpy|memmove|memset)/ { gsub(",", "", $1); n += $1 }
             END { print n + 0 }' >"$out.mem"
}

# Instructions of a whole program run under qemu.
count_arm_run() { # case delivery repeat [variant]
    local out=$work/arm.$1-$2${4:+.v$4}.$3
    BMPDEC_BENCH_VARIANT=${4:-0} qemu-arm -cpu arm1176 -L /usr/arm-linux-gnueabi \
        -plugin "$arm_dir/libinsncount.so,range=$arm_range" -d plugin \
        "$arm_cli" "$1-$2" "$3" "$width" "$height" >"$out.log" 2>&1 ||
        { echo "ARM $1-$2 x$3 failed:" >&2; tail -3 "$out.log" >&2; echo "failed" >"$out"; return; }
    awk '/^insns / { n = $2 } END { print n }' "$out.log" >"$out"
    awk '/^code_bytes / { n = $2 } END { print n }' "$out.log" >"$out.code"
}

count_a64_run() { # case delivery repeat [variant]
    local out=$work/a64.$1-$2${4:+.v$4}.$3
    BMPDEC_BENCH_VARIANT=${4:-0} qemu-aarch64 -cpu cortex-a53 -L /usr/aarch64-linux-gnu \
        -plugin "$a64_dir/libinsncount.so" -d plugin \
        "$a64_cli" "$1-$2" "$3" "$width" "$height" >"$out.log" 2>&1 ||
        { echo "AArch64 $1-$2 x$3 failed:" >&2; tail -3 "$out.log" >&2; echo "failed" >"$out"; return; }
    awk '/^insns / { n = $2 } END { print n }' "$out.log" >"$out"
}

# The code a case runs: the more of its whole-file and 4 KiB runs.
code_of() { # case
    cat "$work/arm.$1-whole.1.code" "$work/arm.$1-4k.1.code" 2>/dev/null |
        awk '$1 ~ /^[0-9]+$/ { if ($1 > n) n = $1; ok = 1 } END { print ok ? n : "failed" }'
}

per_pixel() { # instruction count file(s) -> figure
    awk -v p="$pixels" 'BEGIN { ok = 1 }
        { if ($1 !~ /^[0-9]+$/) ok = 0; v[NR] = $1 }
        END { if (!ok || NR == 0) { print "failed"; exit }
              n = NR == 2 ? v[2] - v[1] : v[1]; printf "%.2f", n / p }' "$@"
}

target_of() { # "case x86-target arm-target" machine-prefix -> the machine's target
    local c x86_target arm_target t
    read -r c x86_target arm_target <<<"$1"
    case $2 in
    arm) t=$arm_target ;;
    x86) t=$x86_target ;;
    *) t=- ;;
    esac
    # +N: at most N more than the same case undithered, as measured in this run ("-" without it).
    if [[ $t == +* ]]; then
        local twin=$work/$2.${c/d-s/-s}.whole
        t=$(awk -v b="${t#+}" '$1 ~ /^[0-9.]+$/ { printf "%.2f", $1 + b; found = 1 }
                               END { if (!found) print "-" }' "$twin" 2>/dev/null || echo -)
    fi
    echo "$t"
}

table() { # machine prefix target-column
    local machine=$1 col=$2
    echo
    echo "### $machine: instructions per source pixel ($width x $height)"
    echo
    if [[ $col == x86 ]]; then
        echo "| case | target | whole file | whole, without mem* | 4 KiB chunks | 4 KiB / whole | meets target |"
        echo "|---|---|---|---|---|---|---|"
    else
        echo "| case | target | whole file | 4 KiB chunks | 4 KiB / whole | meets target | code run (bytes) |"
        echo "|---|---|---|---|---|---|---|"
    fi
    for t in "${targets[@]}"; do
        local c=${t%% *} target
        target=$(target_of "$t" "$col")
        local whole chunked
        whole=$(cat "$work/$col.$c.whole")
        chunked=$(cat "$work/$col.$c.4k")
        nomem=- code=-
        [[ $col == x86 ]] && nomem=$(cat "$work/$col.$c.whole.nomem")
        [[ $col == arm ]] && code=$(code_of "$c")
        awk -v c="$c" -v t="$target" -v w="$whole" -v k="$chunked" -v m="$nomem" -v b="$code" 'BEGIN {
            ratio = (w + 0 > 0 && k + 0 > 0) ? sprintf("%.3f", k / w) : "-"
            if (w !~ /^[0-9.]+$/ || k !~ /^[0-9.]+$/) meets = "failed"
            else if (t == "-") meets = "no target"
            else if (k + 0 > 1.08 * w) meets = "no (4 KiB)"
            else if (w + 0 <= t + 0) meets = "yes"
            else if (m != "-" && m + 0 <= t + 0) meets = "without mem* only"
            else meets = "no"
            tt = t == "-" ? "-" : "<= " t
            if (m == "-") printf "| %s | %s | %s | %s | %s | %s | %s |\n", c, tt, w, k, ratio, meets, b
            else printf "| %s | %s | %s | %s | %s | %s | %s |\n", c, tt, w, m, k, ratio, meets
        }'
    done
}

nvariants=4 # kNumVariants in bench/image_gen.h
if ((footprint)); then
    build_arm
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            throttle
            count_arm_run "${t%% *}" "$d" 1 &
        done
    done
    wait
    echo
    echo "### ARMv6: library code one decode runs, query and init included ($width x $height, bytes of 32-byte lines)"
    echo
    echo "| case | code run (bytes) | within ${max_code:-0} |"
    echo "|---|---|---|"
    over=0
    for t in "${targets[@]}"; do
        c=${t%% *}
        b=$(code_of "$c")
        ok=-
        if ((max_code)); then
            if [[ $b =~ ^[0-9]+$ ]] && ((b <= max_code)); then ok=yes; else ok=no; over=1; fi
        fi
        echo "| $c | $b | $ok |"
    done
    exit $over
fi
if ((do_x86)); then
    build_x86
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            throttle
            count_x86 "${t%% *}" "$d" &
        done
        if ((variants)); then
            for ((v = 1; v < nvariants; ++v)); do
                throttle
                count_x86 "${t%% *}" whole "$v" &
            done
        fi
    done
fi
if ((do_arm)); then
    build_arm
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            for r in 1 2; do
                throttle
                count_arm_run "${t%% *}" "$d" "$r" &
            done
        done
        if ((variants)); then
            for ((v = 1; v < nvariants; ++v)); do
                for r in 1 2; do
                    throttle
                    count_arm_run "${t%% *}" whole "$r" "$v" &
                done
            done
        fi
    done
fi
if ((do_a64)); then
    build_a64
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            for r in 1 2; do
                throttle
                count_a64_run "${t%% *}" "$d" "$r" &
            done
        done
        if ((variants)); then
            for ((v = 1; v < nvariants; ++v)); do
                for r in 1 2; do
                    throttle
                    count_a64_run "${t%% *}" whole "$r" "$v" &
                done
            done
        fi
    done
fi
wait

if ((do_x86)); then
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            c=${t%% *}
            per_pixel "$work/x86.$c-$d" >"$work/x86.$c.$d"
            if [[ $(cat "$work/x86.$c-$d") =~ ^[0-9]+$ ]]; then
                echo $(($(cat "$work/x86.$c-$d") - $(cat "$work/x86.$c-$d.mem"))) >"$work/x86.$c-$d.nomem"
            else
                echo failed >"$work/x86.$c-$d.nomem"
            fi
            per_pixel "$work/x86.$c-$d.nomem" >"$work/x86.$c.$d.nomem"
        done
    done
    table "x86-64, callgrind, inside BMP_decode_row_pp, one decode" x86
fi
if ((do_arm)); then
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            c=${t%% *}
            per_pixel "$work/arm.$c-$d.1" "$work/arm.$c-$d.2" >"$work/arm.$c.$d"
        done
    done
    table "ARMv6 (arm1176jzf-s, -O2, static), qemu-arm, two decodes minus one" arm
fi
if ((do_a64)); then
    for t in "${targets[@]}"; do
        for d in whole 4k; do
            c=${t%% *}
            per_pixel "$work/a64.$c-$d.1" "$work/a64.$c-$d.2" >"$work/a64.$c.$d"
        done
    done
    table "AArch64 (armv8-a, -O2, static), qemu-aarch64, two decodes minus one" a64
fi
# Lowest and highest whole-file figure over the content variations, per machine.
spread_table() { # machine prefix
    local machine=$1 col=$2
    echo
    echo "### $machine: whole-file figures over the $nvariants content variations"
    echo
    echo "| case | target | variation 0 (the table above) | lowest | highest | highest / lowest | last / variation 0 | meets target in all |"
    echo "|---|---|---|---|---|---|---|---|"
    for t in "${targets[@]}"; do
        local c=${t%% *} target
        target=$(target_of "$t" "$col")
        local figures=($(cat "$work/$col.$c.whole")) counts=()
        for ((v = 0; v < nvariants; ++v)); do
            local suffix=${v/#0/}
            suffix=${suffix:+.v$suffix}
            if [[ $col == x86 ]]; then
                ((v == 0)) || figures+=($(per_pixel "$work/x86.$c-whole$suffix"))
                counts+=($(cat "$work/x86.$c-whole$suffix"))
            else
                ((v == 0)) || figures+=($(per_pixel "$work/$col.$c-whole$suffix.1" "$work/$col.$c-whole$suffix.2"))
                counts+=($(($(cat "$work/$col.$c-whole$suffix.2") - $(cat "$work/$col.$c-whole$suffix.1"))))
            fi
        done
        # The last variation over the usual one, from the exact counts: the finest poster's
        # run-length rows over the usual poster's.
        printf '%s\n' "${figures[@]}" | awk -v c="$c" -v t="$target" -v first="${counts[0]}" \
            -v last="${counts[-1]}" '
            { v[NR] = $1; if ($1 !~ /^[0-9.]+$/) bad = 1 }
            END {
                if (bad || first !~ /^[0-9]+$/ || last !~ /^[0-9]+$/) { printf "| %s | %s | failed | | | | | |\n", c, t; exit }
                lo = v[1]; hi = v[1]
                for (i = 2; i <= NR; ++i) { if (v[i] + 0 < lo + 0) lo = v[i]; if (v[i] + 0 > hi + 0) hi = v[i] }
                meets = t == "-" ? "no target" : (hi + 0 <= t + 0 ? "yes" : "no")
                printf "| %s | %s | %s | %s | %s | %.3f | %.3f | %s |\n", c, t == "-" ? "-" : "<= " t, v[1], lo, hi, hi / lo, last / first, meets
            }'
    done
}
if ((variants)); then
    ((do_x86)) && spread_table "x86-64" x86
    ((do_arm)) && spread_table "ARMv6" arm
    ((do_a64)) && spread_table "AArch64" a64
fi
# The exact counts, one decode each: one run on x86-64, two runs minus one on ARMv6 and AArch64.
two_minus_one() { # machine name, prefix, case, run
    local one two n
    one=$(cat "$work/$2.$3-$4.1") two=$(cat "$work/$2.$3-$4.2")
    if [[ $one =~ ^[0-9]+$ && $two =~ ^[0-9]+$ ]]; then n=$((two - one)); else n=failed; fi
    printf '%s\t%s\t%s\t%s\n' "$1" "$3" "${4/./-}" "$n"
}
if [[ -n $counts ]]; then
    for t in "${targets[@]}"; do
        c=${t%% *}
        runs=(whole 4k)
        ((variants)) && for ((v = 1; v < nvariants; ++v)); do runs+=("whole.v$v"); done
        for d in "${runs[@]}"; do
            ((do_x86)) && printf 'x86-64\t%s\t%s\t%s\n' "$c" "${d/./-}" "$(cat "$work/x86.$c-$d")"
            ((do_arm)) && two_minus_one ARMv6 arm "$c" "$d"
            ((do_a64)) && two_minus_one AArch64 a64 "$c" "$d"
        done
    done >"$counts"
fi
echo
echo "4 KiB / whole: the figure for 4 KiB delivery over the whole-file figure (target <= 1.08)."
((do_x86)) && echo "without mem*: less the instructions valgrind counts inside the C library's memcpy, memmove and memset (one per byte of a rep movsb or rep stosb)."
true
