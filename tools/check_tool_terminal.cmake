# SPDX-License-Identifier: MIT
# The tool and a terminal: progress on standard error for a large picture when it is a terminal
# (--progress and --no-progress decide otherwise), and no picture written to a terminal.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test.cmake)
find_program(PYTHON3 python3 REQUIRED)
set(attach ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/attach.py)

# on_terminal(STREAMS ARGS...): the tool with STREAMS on a pseudo-terminal; its exit status in
# `rc`, what reached the terminal in `seen` (its line ends as "\n"), the other standard error in
# `err`.
function(on_terminal streams)
    file(REMOVE ${WORK_DIR}/terminal.txt)
    execute_process(COMMAND ${attach} pty ${streams} terminal.txt ${emulator} ${TOOL} ${ARGN}
        WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE code ERROR_VARIABLE stderr OUTPUT_QUIET)
    file(READ ${WORK_DIR}/terminal.txt terminal)
    string(REPLACE "\r\n" "\n" terminal "${terminal}") # the terminal's own line ends
    set(rc ${code} PARENT_SCOPE)
    set(seen "${terminal}" PARENT_SCOPE)
    set(err "${stderr}" PARENT_SCOPE)
endfunction()

# large-blank.bmp has 16 million pixels, rgb24.bmp 10795. On a terminal the line is redrawn in
# place and taken off at the end; a held (bottom-up) picture counts its decoding and its writing.
string(ASCII 27 esc)
set(redraw "\r${esc}\\[K")
set(large "bmpdec: large-blank\\.bmp: ")
set(small "bmpdec: rgb24\\.bmp: ")
# shows(STREAMS CODE REGEX ARGS...): the tool with STREAMS on a terminal exits with CODE and the
# terminal shows what REGEX matches. (Cases are calls, not a list: regular expressions hold
# brackets, inside which CMake does not split a list.)
function(shows streams code regex)
    on_terminal(${streams} ${ARGN})
    if(NOT rc EQUAL code OR NOT seen MATCHES "${regex}")
        message(FATAL_ERROR "bmpdec ${ARGN} with ${streams} a terminal: exit ${rc}, stderr '${err}', the terminal shows '${seen}'; wanted exit ${code} and '${regex}'")
    endif()
    if(code EQUAL 2 AND NOT err STREQUAL "bmpdec: standard output is a terminal, and the picture is binary; redirect it, or name an OUTPUT file (see bmpdec --help)\n")
        message(FATAL_ERROR "bmpdec ${ARGN} with standard output a terminal: stderr '${err}'")
    endif()
endfunction()
shows(stderr 0 "^${redraw}${large}0%(${redraw}${large}[0-9]+%)*${redraw}${large}50%(${redraw}${large}[0-9]+%)*${redraw}${large}100%${redraw}$"
    --max=64x64 large-blank.bmp out.ppm)
shows(stderr 0 "^$" --no-progress --max=64x64 large-blank.bmp out.ppm)
shows(stderr 0 "^$" rgb24.bmp out.ppm)
shows(stderr 0 "^${redraw}${small}0%(${redraw}${small}[0-9]+%)*${redraw}${small}100%${redraw}$"
    --progress --raw rgb24.bmp out.raw)
shows(stderr 0 "^${redraw}\\[1/2\\] rgb24\\.bmp${redraw}\\[2/2\\] large-blank\\.bmp${redraw}\\[2/2\\] large-blank\\.bmp 0%.*${redraw}\\[2/2\\] large-blank\\.bmp 50%.*${redraw}(${redraw})?bmpdec: 2 of 2 converted into batch\n$"
    -o batch --max=64x64 rgb24.bmp large-blank.bmp)
# Binary output to a terminal is refused before anything is decoded; the information is text.
shows(stdout 2 "^$" rgb24.bmp -)
shows(stdout 2 "^$" --raw rgb24.bmp -)
shows(stdout 0 "^rgb24\\.bmp\n  header " --info rgb24.bmp)

# Elsewhere than on a terminal, progress only when asked for, a line at each tenth.
expect(0 "^$" --max=64x64 large-blank.bmp out.ppm)
set(tenths "")
foreach(p RANGE 0 100 10)
    string(APPEND tenths "bmpdec: rgb24\\.bmp: ${p}%\n")
endforeach()
expect(0 "^${tenths}$" --progress rgb24.bmp out.ppm)
