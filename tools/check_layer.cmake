# SPDX-License-Identifier: MIT
# Runs the C++ layer check over every generated sample.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${emulator} ${SAMPLES} ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB samples ${WORK_DIR}/*.bmp)
execute_process(COMMAND ${emulator} ${CHECK} ${samples} COMMAND_ERROR_IS_FATAL ANY)
