# SPDX-License-Identifier: MIT
# The tool's files and streams: pipes both ways, an output that is the input, a symlinked
# output, an existing output's mode, a read-only output, outputs that are not regular files, an
# interrupt during a write, and bounded memory.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test.cmake)

expect(0 "^$" rgb24.bmp file.ppm)

# Standard input from a pipe and standard output into one give what the file gives: the headers
# and colour table are kept for the decoder's second reading, also when the pixel data starts
# inside them, and the pixel data streams.
foreach(sample rgb24 rle8 offset-in-header)
    expect(0 "" -q --type=ppm ${sample}.bmp ${sample}-file.ppm)
    execute_process(COMMAND cat ${WORK_DIR}/${sample}.bmp
        COMMAND ${emulator} ${TOOL} -q --type=ppm - -
        COMMAND cat
        OUTPUT_FILE ${WORK_DIR}/piped.ppm RESULTS_VARIABLE rcs ERROR_VARIABLE err)
    if(NOT rcs STREQUAL "0;0;0" OR NOT err STREQUAL "")
        message(FATAL_ERROR "cat ${sample}.bmp | bmpdec - - | cat: exits ${rcs}, stderr '${err}'")
    endif()
    same_files(${sample}-file.ppm piped.ppm "${sample}.bmp through a pipe in and out against the file")
endforeach()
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
# Standard input redirected from the output's file (`bmpdec - OUT < OUT`), and standard output
# appending to the input.
expect_sh(2 "^bmpdec: rgb24\\.bmp: is the file on standard input; not overwriting it\n$"
    "exec ${EMULATOR} ${TOOL} --raw - rgb24.bmp < rgb24.bmp")
expect_sh(2 "^bmpdec: standard output: is the input rgb24\\.bmp; not overwriting it\n$"
    "exec ${EMULATOR} ${TOOL} --raw rgb24.bmp - >> rgb24.bmp")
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

# A read-only output is refused and stays as it was.
file(WRITE ${WORK_DIR}/readonly.ppm "old")
file(CHMOD ${WORK_DIR}/readonly.ppm PERMISSIONS OWNER_READ GROUP_READ WORLD_READ)
expect(4 "^bmpdec: readonly\\.ppm: is read-only \\(mode 0444\\); not replacing it [^\n]*\n$" rgb24.bmp readonly.ppm)
file(READ ${WORK_DIR}/readonly.ppm kept)
if(NOT kept STREQUAL "old")
    message(FATAL_ERROR "a refused read-only output holds '${kept}', wanted 'old'")
endif()

# Outputs that exist and are not regular files are written in place and stay what they are: a
# FIFO, a device node and a socket, each also through a symbolic link. All are made here: a test
# never writes to the machine's own devices, so a tool that replaced its output would replace
# these. A FIFO's reader waits for a writer that opens the FIFO itself, so the reader's timeout
# ends the case if the tool renamed a file over it instead.
set(nodes ${WORK_DIR}/nodes)
file(MAKE_DIRECTORY ${nodes})
function(expect_kind node kind)
    execute_process(COMMAND stat -c "%F %t:%T" ${nodes}/${node} OUTPUT_VARIABLE got OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT got STREQUAL kind)
        message(FATAL_ERROR "nodes/${node} is now '${got}', wanted '${kind}'")
    endif()
endfunction()
execute_process(COMMAND mkfifo ${nodes}/fifo COMMAND_ERROR_IS_FATAL ANY)
file(CREATE_LINK fifo ${nodes}/fifo-link.ppm SYMBOLIC)
foreach(out fifo fifo-link.ppm)
    file(REMOVE ${nodes}/from-fifo.ppm)
    execute_process(COMMAND sh -c "timeout 30 cat fifo > from-fifo.ppm & reader=$!
        ${EMULATOR} ${TOOL} --type=ppm ../rgb24.bmp ${out}; rc=$?
        wait $reader; echo $rc $?"
        WORKING_DIRECTORY ${nodes} OUTPUT_VARIABLE shout ERROR_VARIABLE err)
    if(NOT shout STREQUAL "0 0\n" OR NOT err STREQUAL "")
        message(FATAL_ERROR "bmpdec into nodes/${out}: tool and reader exit '${shout}', stderr '${err}'; wanted '0 0'")
    endif()
    same_files(file.ppm nodes/from-fifo.ppm "what a FIFO's reader got through ${out}")
endforeach()
expect_kind(fifo "fifo 0:0")

# Device 1:3 discards what it is given; a container that lets root make it may still forbid opening it.
execute_process(COMMAND mknod ${nodes}/null c 1 3 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(STATUS "skipping the device-node output: mknod was refused: ${err}")
else()
    file(CREATE_LINK null ${nodes}/null-link.raw SYMBOLIC)
    foreach(out null null-link.raw)
        execute_process(COMMAND ${emulator} ${TOOL} --raw ../rgb24.bmp ${out}
            WORKING_DIRECTORY ${nodes} RESULT_VARIABLE rc ERROR_VARIABLE err)
        if(NOT (rc EQUAL 0 AND err STREQUAL "") AND
           NOT (rc EQUAL 4 AND err MATCHES "cannot write: Operation not permitted\n$"))
            message(FATAL_ERROR "bmpdec --raw into nodes/${out}: exit ${rc}, stderr '${err}'")
        endif()
    endforeach()
    expect_kind(null "character special file 1:3")
endif()

find_program(PYTHON3 python3)
if(NOT PYTHON3)
    message(STATUS "skipping the socket output: no python3 to listen on it")
else()
    file(WRITE ${nodes}/listen.py [=[
import os, socket, sys
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(sys.argv[1])
server.listen(1)
server.settimeout(30)
open(sys.argv[1] + ".ready", "w").close()
peer, _ = server.accept()
with open(sys.argv[2], "wb") as out:
    while True:
        data = peer.recv(65536)
        if not data:
            break
        out.write(data)
]=])
    file(CREATE_LINK socket ${nodes}/socket-link.raw SYMBOLIC)
    foreach(out socket socket-link.raw)
        file(REMOVE ${nodes}/socket ${nodes}/socket.ready ${nodes}/from-socket.raw)
        execute_process(COMMAND sh -c "${PYTHON3} listen.py socket from-socket.raw & listener=$!
            n=0
            until [ -e socket.ready ]; do
                n=$((n + 1)); [ $n -lt 600 ] || { kill $listener; echo 'no listener'; exit 9; }
                sleep 0.05
            done
            ${EMULATOR} ${TOOL} --raw ../rgb24.bmp ${out}; rc=$?
            wait $listener; echo $rc $?"
            WORKING_DIRECTORY ${nodes} OUTPUT_VARIABLE shout ERROR_VARIABLE err)
        if(NOT shout STREQUAL "0 0\n" OR NOT err STREQUAL "")
            message(FATAL_ERROR "bmpdec --raw into nodes/${out}: tool and listener exit '${shout}', stderr '${err}'; wanted '0 0'")
        endif()
        same_files(file.raw nodes/from-socket.raw "what a socket's listener got through ${out}")
        expect_kind(socket "socket 0:0")
    endforeach()
endif()
foreach(link fifo-link.ppm null-link.raw socket-link.raw)
    if(EXISTS ${nodes}/${link} AND NOT IS_SYMLINK ${nodes}/${link})
        message(FATAL_ERROR "nodes/${link} is no longer a symbolic link")
    endif()
endforeach()

# A sanitizer's shadow memory cannot live under an address-space limit, so there the sanitizer's
# allocator gets the limit instead.
if(SANITIZED)
    set(limit "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:max_allocation_size_mb=1000:allocator_may_return_null=1")
else()
    set(limit "ulimit -v 1000000;")
endif()

# A stream is read no further than its headers say the picture needs (127 x 85 x 3 bytes in rows
# of 384 after 54 bytes of headers), so a header followed by an endless stream ends, within the
# memory limit, for --info as for a conversion. A stream that ends early gets the warning and the
# picture a file of that length gets.
foreach(args "--info -" "--type=ppm - endless.ppm")
    execute_process(COMMAND sh -c "{ head -c 54 rgb24.bmp; yes; } | (${limit} exec timeout 60 ${EMULATOR} ${TOOL} ${args})"
        WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
        message(FATAL_ERROR "a header and an endless stream into bmpdec ${args}: exit ${rc}, stderr '${err}'")
    endif()
    if(args MATCHES "--info")
        set(want "\n  file size    at least 32694 bytes \\(a stream, read no further than the picture needs\\)\n")
        if(NOT out MATCHES "${want}")
            message(FATAL_ERROR "bmpdec --info on an endless stream lacks '${want}':\n${out}")
        endif()
    endif()
endforeach()
# A stream that ends where the picture does has a length.
expect_sh(0 "^$" "cat rgb24.bmp | exec ${EMULATOR} ${TOOL} --info -")
if(NOT out MATCHES "\n  file size    32694 bytes\n")
    message(FATAL_ERROR "bmpdec --info on a stream of the whole file lacks its length:\n${out}")
endif()
file(SIZE ${WORK_DIR}/endless.ppm size)
if(NOT size EQUAL 32399)
    message(FATAL_ERROR "a 127 x 85 picture from an endless stream gave ${size} bytes, wanted 32399")
endif()
execute_process(COMMAND head -c 3000 rgb24.bmp OUTPUT_FILE ${WORK_DIR}/cut.bmp WORKING_DIRECTORY ${WORK_DIR})
expect(0 "warning: file ends 2946 bytes into pixel data of 32640 bytes" cut.bmp cut-file.ppm)
execute_process(COMMAND cat cut.bmp COMMAND ${emulator} ${TOOL} - cut-stream.ppm
    WORKING_DIRECTORY ${WORK_DIR} RESULTS_VARIABLE rcs ERROR_VARIABLE err)
if(NOT rcs STREQUAL "0;0" OR NOT err MATCHES "^bmpdec: standard input: warning: file ends 2946 bytes into pixel data of 32640 bytes[^\n]*\n$")
    message(FATAL_ERROR "cat cut.bmp | bmpdec - cut-stream.ppm: exits ${rcs}, stderr '${err}'; wanted the warning the file gets")
endif()
same_files(cut-file.ppm cut-stream.ppm "a stream that ends early against the file")

# Started without a standard descriptor, the tool opens nothing in its place: with standard error
# closed the warning goes nowhere (not into the picture, whose file a stream's warning, known at
# its end, would otherwise reach), with standard output closed the input is still the input, and
# naming the closed stream fails as a closed descriptor does. Standard input is the stream of a
# file cut longer than the bytes read before the output opens.
find_program(PYTHON3 python3 REQUIRED)
execute_process(COMMAND head -c 20000 rgb24.bmp OUTPUT_FILE ${WORK_DIR}/cut-late.bmp WORKING_DIRECTORY ${WORK_DIR})
expect(0 "" -q cut-late.bmp cut-quiet.ppm)
# closing | operands | exit | standard error
set(closed_cases
    "2>&-|- closed.ppm|0|^$"
    "2>&-|cut-late.bmp closed.ppm|0|^$"
    ">&-|- closed.ppm|0|^bmpdec: standard input: warning: file ends 19946 bytes into pixel data"
    ">&-|cut-late.bmp closed.ppm|0|^bmpdec: cut-late\\.bmp: warning: file ends 19946 bytes into pixel data"
    "<&-|cut-late.bmp closed.ppm|0|^bmpdec: cut-late\\.bmp: warning: file ends 19946 bytes into pixel data"
    ">&-|cut-late.bmp -|4|^bmpdec: cut-late\\.bmp: warning: [^\n]*\nbmpdec: standard output: cannot write: Bad file descriptor\n$"
    ">&-|--info rgb24.bmp|4|^bmpdec: standard output: cannot write: Bad file descriptor\n$"
    "<&-|- closed.ppm|3|^bmpdec: standard input: cannot read: Bad file descriptor\n$")
foreach(case IN LISTS closed_cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 closing)
    list(GET case 1 operands)
    list(GET case 2 code)
    list(GET case 3 regex)
    file(REMOVE ${WORK_DIR}/closed.ppm)
    expect_sh(${code} "${regex}" "cat cut-late.bmp | exec ${EMULATOR} ${TOOL} ${operands} ${closing}")
    if(code EQUAL 0)
        same_files(cut-quiet.ppm closed.ppm "bmpdec ${operands} ${closing} against the picture with every descriptor open")
    endif()
endforeach()

# Every write to standard output is checked: into a pipe whose reader has gone (SIGPIPE ignored,
# as a script may), the information, a picture, the help and the version each fail with exit 4.
foreach(args "--info rgb24.bmp" "--raw rgb24.bmp -" "--type=ppm rgb24.bmp -" "--help" "--version")
    separate_arguments(args UNIX_COMMAND "${args}")
    execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/attach.py gone-reader ${emulator} ${TOOL} ${args}
        WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 4 OR NOT err STREQUAL "bmpdec: standard output: cannot write: Broken pipe\n")
        message(FATAL_ERROR "bmpdec ${args} into a pipe without a reader: exit ${rc}, stderr '${err}'; wanted exit 4 and a broken pipe on standard output")
    endif()
endforeach()

# A bottom-up picture is held whole to be turned the right way up (rgb24.bmp: 86 rows of 381
# bytes), up to --hold-limit; rows in stored order and top-down pictures hold nothing. A header
# that claims 65535 x 32767 pixels is refused before anything is reserved, and above the limit,
# when the memory is not there, the tool says so with the same code.
expect(0 "^$" --hold-limit=32K rgb24.bmp held.ppm)
expect(5 "^bmpdec: rgb24\\.bmp: a 127 x 85 bottom-up picture is held whole to turn it the right way up: 32767 bytes, above the --hold-limit of 30720 bytes; shrink it with --max=WxH, write its rows in stored order with --raw, or raise --hold-limit\n$"
    --hold-limit=30K rgb24.bmp held.ppm)
expect(5 "write its rows in stored order with --raw without --top-down," --hold-limit=30K --raw --top-down rgb24.bmp held.raw)
expect(0 "^$" --hold-limit=30K --raw rgb24.bmp held.raw)
expect(0 "^$" --hold-limit=1 rgb24-topdown.bmp held.ppm)
expect(2 "bad size '0' for --hold-limit" --hold-limit=0 rgb24.bmp held.ppm)
expect_sh(5 "^bmpdec: huge-bottomup\\.bmp: a 65535 x 32767 bottom-up picture is held whole [^\n]*: 6442352641 bytes \\(6\\.0 GiB\\), above the --hold-limit of 268435456 bytes \\(256\\.0 MiB\\); shrink it with --max=WxH[^\n]*\n$"
    "${limit} exec ${EMULATOR} ${TOOL} -q huge-bottomup.bmp huge.png")
# (the sanitizer adds a line of its own before the tool's)
expect_sh(5 "(^|AddressSanitizer failed to allocate [^\n]*\n)bmpdec: huge-bottomup\\.bmp: out of memory for a 65535 x 32767 bottom-up picture[^\n]*\n$"
    "${limit} exec ${EMULATOR} ${TOOL} -q --hold-limit=8G huge-bottomup.bmp huge.png")
file(REMOVE ${WORK_DIR}/huge.png)
# A top-down picture goes to the output row by row, so its write is under way within the limit.
# An interrupt then removes the temporary file.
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
