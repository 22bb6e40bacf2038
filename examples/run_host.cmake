# SPDX-License-Identifier: MIT
# The example host decodes a generated sample to its last row.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${emulator} ${SAMPLES} ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${emulator} ${HOST} ${WORK_DIR}/rgb24-large.bmp RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "640 x 480, 24 bits -> 320 x 240 RGB565\n240 rows, checksum [0-9a-f]+\n$")
    message(FATAL_ERROR "host: exit ${rc}, output '${out}', errors '${err}'")
endif()

# A failure comes out as the library's text for its code.
file(WRITE ${WORK_DIR}/text.bmp "this is text, not a picture\n")
execute_process(COMMAND ${emulator} ${HOST} ${WORK_DIR}/text.bmp RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "text\\.bmp: not a BMP file \\(code 55\\)\n$")
    message(FATAL_ERROR "host on a text file: exit ${rc}, errors '${err}'")
endif()
