# SPDX-License-Identifier: MIT
# The tool's files and streams: pipes both ways, an output that is the input, a symlinked
# output, an existing output's mode, an interrupt during a write, and bounded memory.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test.cmake)

expect(0 "^$" rgb24.bmp file.ppm)

# Standard input from a pipe (read whole, so the decoder's seeks work) and standard output into one.
execute_process(COMMAND cat ${WORK_DIR}/rgb24.bmp
    COMMAND ${emulator} ${TOOL} --type=ppm - -
    COMMAND cat
    OUTPUT_FILE ${WORK_DIR}/piped.ppm RESULTS_VARIABLE rcs ERROR_VARIABLE err)
if(NOT rcs STREQUAL "0;0;0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "cat | bmpdec - - | cat: exits ${rcs}, stderr '${err}'")
endif()
same_files(file.ppm piped.ppm "a pipe in and out against a file")
execute_process(COMMAND cat ${WORK_DIR}/rgb24.bmp
    COMMAND ${emulator} ${TOOL} /dev/stdin ${WORK_DIR}/devstdin.ppm
    RESULTS_VARIABLE rcs ERROR_VARIABLE err)
if(NOT rcs STREQUAL "0;0")
    message(FATAL_ERROR "cat | bmpdec /dev/stdin: exits ${rcs}, stderr '${err}'")
endif()
same_files(file.ppm devstdin.ppm "/dev/stdin from a pipe against a file")
execute_process(COMMAND ${emulator} ${TOOL} --raw rgb24.bmp -
    WORKING_DIRECTORY ${WORK_DIR} OUTPUT_FILE ${WORK_DIR}/stdout.raw RESULT_VARIABLE rc)
expect(0 "^$" --raw rgb24.bmp file.raw)
same_files(file.raw stdout.raw "--raw to standard output against a file")
if(EXISTS ${WORK_DIR}/-)
    message(FATAL_ERROR "--raw x - wrote a file named '-'")
endif()

# An output that is the input, by the same name or through another path, is refused untouched.
file(SHA256 ${WORK_DIR}/rgb24.bmp before)
file(MAKE_DIRECTORY ${WORK_DIR}/sub)
file(CREATE_LINK ${WORK_DIR}/rgb24.bmp ${WORK_DIR}/sub/hard.raw)
file(CREATE_LINK ../rgb24.bmp ${WORK_DIR}/sub/soft.raw SYMBOLIC)
foreach(out rgb24.bmp ./sub/../rgb24.bmp sub/hard.raw sub/soft.raw)
    expect(2 "is the input rgb24\\.bmp; not overwriting it" --raw rgb24.bmp ${out})
endforeach()
expect(2 "0 of 1 converted into sub; 1 failed:\nbmpdec: sub/hard\\.raw: is the input" --raw -o sub sub/hard.raw)
file(SHA256 ${WORK_DIR}/rgb24.bmp after)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "refusing to overwrite the input changed it")
endif()

# A symlinked output is written through (the link stays a link); an existing output keeps its mode.
file(WRITE ${WORK_DIR}/target.ppm "old")
file(CHMOD ${WORK_DIR}/target.ppm PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
file(CREATE_LINK target.ppm ${WORK_DIR}/link.ppm SYMBOLIC)
expect(0 "^$" rgb24.bmp link.ppm)
file(READ_SYMLINK ${WORK_DIR}/link.ppm link)
same_files(file.ppm target.ppm "the target of a symlinked output")
execute_process(COMMAND stat -c %a ${WORK_DIR}/target.ppm OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT link STREQUAL "target.ppm" OR NOT mode STREQUAL "640")
    message(FATAL_ERROR "link.ppm points at '${link}', target.ppm has mode ${mode}; wanted target.ppm and 640")
endif()

# Memory stays bounded on a header that claims 65535 x 32767 pixels and brings none: a bottom-up
# picture is held once and, when that fails, the tool says so with its own code; a top-down one
# goes to the output row by row, so its write is under way within the same limit. An interrupt
# then removes the temporary file. A sanitizer's shadow memory cannot live under an address-space
# limit, so there the sanitizer's allocator gets the limit instead.
if(SANITIZED)
    set(limit "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:max_allocation_size_mb=1000:allocator_may_return_null=1")
else()
    set(limit "ulimit -v 1000000;")
endif()
execute_process(COMMAND sh -c "${limit} exec ${EMULATOR} ${TOOL} -q --no-scale huge-bottomup.bmp huge.png"
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
# (the sanitizer adds a line of its own before the tool's)
if(NOT rc EQUAL 5 OR NOT err MATCHES "(^|AddressSanitizer failed to allocate [^\n]*\n)bmpdec: huge-bottomup\\.bmp: out of memory for a 65535 x 32767 picture[^\n]*\n$")
    message(FATAL_ERROR "huge bottom-up picture under a 1 GB limit: exit ${rc}, stderr '${err}'; wanted exit 5 and one line")
endif()
file(REMOVE ${WORK_DIR}/huge.png)
# SIGINT and SIGTERM, each while the top-down picture is being written. A script's background job
# starts with SIGINT ignored (and the tool keeps what its caller ignores), so env restores it.
foreach(signal INT TERM)
    execute_process(COMMAND sh -c "
        ${limit} env --default-signal=${signal} ${EMULATOR} ${TOOL} -q --no-scale huge-topdown.bmp huge.png & pid=$!
        n=0
        until ls huge.png.* >/dev/null 2>&1; do
            n=$((n + 1)); [ $n -lt 600 ] || { kill $pid; echo 'no temporary file'; exit 9; }
            sleep 0.05
        done
        kill -${signal} $pid
        wait $pid
        echo exit $?"
        WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE shout ERROR_VARIABLE err)
    file(GLOB leftovers ${WORK_DIR}/huge.png*)
    if(signal STREQUAL "INT")
        set(want "exit 130\n")
    else()
        set(want "exit 143\n")
    endif()
    if(NOT shout STREQUAL want OR leftovers)
        message(FATAL_ERROR "SIG${signal} during a top-down write: '${shout}', stderr '${err}', left behind: '${leftovers}'")
    endif()
endforeach()
