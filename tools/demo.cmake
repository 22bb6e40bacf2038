# SPDX-License-Identifier: MIT
# Run by the demo target: generate the samples, print their info, write their previews shrunk to
# fit 320 x 240 (the 640 x 480 sample halves).
file(MAKE_DIRECTORY ${SAMPLE_DIR})
execute_process(COMMAND ${SAMPLES} ${SAMPLE_DIR} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB samples RELATIVE ${SAMPLE_DIR} ${SAMPLE_DIR}/*.bmp)
list(SORT samples)
execute_process(COMMAND ${TOOL} --info --max=320x240 ${samples} WORKING_DIRECTORY ${SAMPLE_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${TOOL} --max=320x240 -o ${PREVIEW_DIR} ${samples} WORKING_DIRECTORY ${SAMPLE_DIR}
    COMMAND_ERROR_IS_FATAL ANY)
