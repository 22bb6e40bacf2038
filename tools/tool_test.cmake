# SPDX-License-Identifier: MIT
# Shared by the tool's test scripts: the emulator, a fresh WORK_DIR with the samples and the
# unusual files in it, and expect().
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${emulator} ${SAMPLES} ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${emulator} ${SAMPLES} --unusual ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)

# expect(CODE ERROR_REGEX ARGS...): run the tool in WORK_DIR and check its exit code and stderr;
# its standard output is left in `out` in the caller's scope.
function(expect code regex)
    execute_process(COMMAND ${emulator} ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE stdout)
    if(NOT rc EQUAL code OR NOT err MATCHES "${regex}")
        message(FATAL_ERROR "bmpdec ${ARGN}: exit ${rc}, stderr '${err}'; wanted exit ${code} and '${regex}'")
    endif()
    set(out "${stdout}" PARENT_SCOPE)
endfunction()

# expect_sh(CODE ERROR_REGEX SCRIPT): the same for a shell script run in WORK_DIR.
function(expect_sh code regex script)
    execute_process(COMMAND sh -c "${script}" WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE stdout)
    if(NOT rc EQUAL code OR NOT err MATCHES "${regex}")
        message(FATAL_ERROR "sh -c '${script}': exit ${rc}, stderr '${err}'; wanted exit ${code} and '${regex}'")
    endif()
    set(out "${stdout}" PARENT_SCOPE)
endfunction()

# same_files(A B WHAT): fail unless the two files in WORK_DIR hold the same bytes.
function(same_files a b what)
    file(SHA256 ${WORK_DIR}/${a} ha)
    file(SHA256 ${WORK_DIR}/${b} hb)
    if(NOT ha STREQUAL hb)
        message(FATAL_ERROR "${what}: ${a} and ${b} differ")
    endif()
endfunction()
