# The example host decodes a generated sample to its last row.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${emulator} ${SAMPLES} ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${emulator} ${HOST} ${WORK_DIR}/rgb24-large.bmp RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "640 x 480, 24 bits -> 320 x 240 RGB565\n240 rows, checksum [0-9a-f]+\n$")
    message(FATAL_ERROR "host: exit ${rc}, output '${out}', errors '${err}'")
endif()
