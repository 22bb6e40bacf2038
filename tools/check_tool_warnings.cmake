# SPDX-License-Identifier: MIT
# What the tool tells about a file: one warning line for each way the decoder will show it
# differently from what it means (exit status unchanged, --quiet silences them), refusals that
# say what the file has, and the --info fields.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test.cmake)

# Splits a "file|text" case into `file` and `text`.
function(split_case case)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 f)
    list(GET parts 1 t)
    set(file "${f}" PARENT_SCOPE)
    set(text "${t}" PARENT_SCOPE)
endfunction()

# A 16-bit bit-field file whose green mask has 10 bits (0xffc0): green is 0 in every pixel.
file(COPY_FILE ${WORK_DIR}/rgb16-565.bmp ${WORK_DIR}/wide-green.bmp)
execute_process(COMMAND sh -c "printf '\\300\\377' | dd of=wide-green.bmp bs=1 seek=58 conv=notrunc status=none"
    WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
foreach(file rgb16-565 wide-green)
    expect(0 "" -q --raw --top-down ${file}.bmp ${file}.raw)
    file(READ ${WORK_DIR}/${file}.raw white LIMIT 3 HEX)
    string(SUBSTRING "${white}" 2 2 green_${file})
endforeach()
if(green_rgb16-565 STREQUAL "00" OR NOT green_wide-green STREQUAL "00")
    message(FATAL_ERROR "the white corner's green is ${green_rgb16-565} with the usual masks and ${green_wide-green} with a 10-bit one; wanted nonzero and 00")
endif()

# file | warning
set(warned
    "wide-green.bmp|16-bit bit fields with a green mask of 10 bits \\(0x0000ffc0\\), more than the 8 a channel takes: green is 0 in every pixel"
    "masks32-rgbx.bmp|32-bit bit fields with masks red 0x000000ff, green 0x0000ff00, blue 0x00ff0000: decoded as blue, green, red, unused bytes"
    "bitfields1.bmp|compression 3 at 1 bit per pixel .*: decoded as uncompressed pixels"
    "cut24.bmp|file ends 300 bytes into pixel data of 600 bytes: the missing bytes read as 0 \\(black top rows\\)"
    "cut-palette.bmp|colour table cut short: the file ends after 80 of its 256 entries"
    "cut-palette.bmp|data offset 118 leaves room for 16 of the 256 colour-table entries"
    "offset-in-header.bmp|data offset 30 points into the headers, which end at 54")
foreach(case IN LISTS warned)
    split_case("${case}")
    expect(0 "(^|\n)bmpdec: ${file}: warning: ${text}[^\n]*\n" ${file} out.ppm)
    expect(0 "^$" --quiet ${file} out.ppm)
    expect(0 "^$" --info ${file})
    if(NOT out MATCHES "\n  warning      ${text}[^\n]*\n")
        message(FATAL_ERROR "bmpdec --info ${file} does not list the warning '${text}':\n${out}")
    endif()
endforeach()
# An ordinary sample has nothing to warn about.
foreach(file pal1.bmp pal8.bmp rgb16-565.bmp rgb32.bmp rle4.bmp)
    expect(0 "^$" ${file} out.ppm)
endforeach()

# Refusals: what the file has, that it is not supported, and the code.
set(refused
    "v5-endpoints.bmp|V5 header \\(124 bytes\\) with colour-space endpoints: not supported \\(BMP_ERR_EXT_WORD, 60\\)"
    "tall.bmp|height 40000 \\(beyond 32767 rows\\): not supported \\(BMP_ERR_HEIGHT, 63\\)"
    "rle-overrun.bmp|a run-length run past the end of a 5-pixel row .*: not supported \\(BMP_ERR_RLE_OVERRUN, 56\\)")
foreach(case IN LISTS refused)
    split_case("${case}")
    expect(1 "^bmpdec: ${file}: ${text}\n$" ${file} out.ppm)
endforeach()

# Colour-table entries a short file never delivers are black on every run, not leftover heap.
foreach(perturb 85 170)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MALLOC_PERTURB_=${perturb} ${emulator} ${TOOL} -q
        --no-scale cut-palette.bmp perturb${perturb}.ppm WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
same_files(perturb85.ppm perturb170.ppm "cut-palette.bmp under two MALLOC_PERTURB_ values")
file(READ ${WORK_DIR}/perturb85.ppm first OFFSET 13 LIMIT 3 HEX)
if(NOT first STREQUAL "000000")
    message(FATAL_ERROR "a pixel whose colour-table entry is missing shows ${first}, wanted black 000000")
endif()

# --info: header kind, masks, colour table, data offset, real against declared length, output
# bytes per pixel and all the memory a host needs.
expect(0 "^$" --info --format=rgb565 rle8.bmp)
foreach(line
        "rle8\\.bmp\n  header       info header \\(40 bytes\\)\n  image        161 x 120, bottom-up, 8 bits per pixel, compression 1 \\(8-bit run-length\\)\n"
        "\n  colour table 256 entries of 4 bytes declared; the decoder reads 256 from offset 54\n"
        "\n  data offset  1078 \\(headers end at 54\\)\n"
        "\n  file size    4704 bytes\n"
        "\n  output       161 x 120 at scale 1, rgb565, 322 bytes per row \\(2 bytes per pixel\\)\n"
        "\n  memory       [0-9]+ bytes: 4 blocks of [0-9]+, a row buffer of 322, a read buffer of 4096\n")
    if(NOT out MATCHES "${line}")
        message(FATAL_ERROR "bmpdec --info rle8.bmp lacks '${line}':\n${out}")
    endif()
endforeach()
# The blocks' roles follow the depth, planes times bit count: a 16-bit bit-field file with a
# planes field of 0 has depth 0, and its third block is a 3-byte colour table, not the masks'.
file(COPY_FILE ${WORK_DIR}/rgb16-565.bmp ${WORK_DIR}/planes0.bmp)
execute_process(COMMAND sh -c "printf '\\000\\000' | dd of=planes0.bmp bs=1 seek=26 conv=notrunc status=none"
    WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
expect(0 "" --info planes0.bmp)
if(NOT out MATCHES "\n    block 2 +3  colour table\n")
    message(FATAL_ERROR "bmpdec --info planes0.bmp does not call its 3-byte block 2 a colour table:\n${out}")
endif()
expect(1 "^bmpdec: v5-endpoints\\.bmp: V5 header [^\n]*\n$" --info --chunk=512 rgb32.bmp masks32-rgbx.bmp v5-endpoints.bmp --quiet cut24.bmp)
string(REPLACE "\n" ";" info_lines "${out}")
foreach(line
        "  output       101 x 75 at scale 1, rgb888, 404 bytes per row \\(4 bytes per pixel: a 32-bit image at scale 1 keeps its fourth byte\\)"
        "  memory       [0-9]+ bytes: 2 blocks of [0-9]+, a row buffer of 404, a read buffer of 512"
        "  masks        red 0x000000ff, green 0x0000ff00, blue 0x00ff0000 \\(after the header\\); the decoder reads blue, green, red, unused bytes"
        "  header       V5 header \\(124 bytes\\)"
        "  file size    354 bytes; the header says 654")
    if(NOT out MATCHES "(^|\n)${line}\n")
        message(FATAL_ERROR "bmpdec --info lacks '${line}':\n${out}")
    endif()
endforeach()
if(out MATCHES "warning")
    message(FATAL_ERROR "bmpdec --info --quiet printed warnings:\n${out}")
endif()

# --info=json: one object a line, every object with the documented keys (null
# where the file gave out first), the values --info prints, and a name with a quote and a
# backslash still valid JSON. The exit status is the first failure's, as for --info.
file(WRITE ${WORK_DIR}/notbmp.bmp "this is text, not a picture\n")
execute_process(COMMAND head -c 30 rgb24.bmp OUTPUT_FILE ${WORK_DIR}/head30.bmp WORKING_DIRECTORY ${WORK_DIR})
file(COPY_FILE ${WORK_DIR}/pal1.bmp "${WORK_DIR}/a\"b\\c.bmp")
expect(1 "" --info=json --format=rgb565 rle8.bmp masks32-rgbx.bmp v5-endpoints.bmp head30.bmp "a\"b\\c.bmp" cut-palette.bmp missing.bmp)
# Split by hand: the objects hold semicolons and brackets, which a CMake list would not keep.
set(names rle8 masks32 refused cut odd_name palette missing)
set(rest "${out}")
foreach(name IN LISTS names)
    string(FIND "${rest}" "\n" end)
    if(end LESS 0)
        message(FATAL_ERROR "bmpdec --info=json on 7 files printed fewer lines:\n${out}")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} ${name})
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" ${end} -1 rest)
endforeach()
if(NOT rest STREQUAL "")
    message(FATAL_ERROR "bmpdec --info=json on 7 files printed more lines:\n${out}")
endif()
set(keys file error file_size header width height top_down planes bits_per_pixel compression
    masks colour_table data_offset headers_end output memory warnings)
list(SORT keys) # as CMake lists an object's members
foreach(name IN LISTS names)
    string(JSON count LENGTH "${${name}}")
    set(seen "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON key MEMBER "${${name}}" ${i})
        list(APPEND seen ${key})
    endforeach()
    if(NOT seen STREQUAL keys)
        message(FATAL_ERROR "an --info=json object has the keys '${seen}', wanted '${keys}':\n${${name}}")
    endif()
endforeach()
# object | JSON path, by spaces | value
set(json_cases
    "rle8|file|rle8.bmp"
    "rle8|error|null"
    "rle8|width|161"
    "rle8|height|120"
    "rle8|top_down|OFF"
    "rle8|compression name|8-bit run-length"
    "rle8|colour_table entries_read|256"
    "rle8|data_offset|1078"
    "rle8|file_size bytes|4704"
    "rle8|output format|rgb565"
    "rle8|output row_bytes|322"
    "rle8|memory blocks 2 role|run-length row buffer"
    "rle8|memory read_buffer|4096"
    "masks32|masks red|255"
    "masks32|masks in_header|OFF"
    "masks32|warnings 0|32-bit bit fields with masks red 0x000000ff, green 0x0000ff00, blue 0x00ff0000: decoded as blue, green, red, unused bytes"
    "refused|error result_name|BMP_ERR_EXT_WORD"
    "refused|error exit_status|1"
    "refused|header kind|V5 header"
    "refused|output|null"
    "cut|error message|head30.bmp: file ends inside its headers, after 30 bytes (they take 54)"
    "cut|file_size bytes|30"
    "cut|width|null"
    "odd_name|file|a\"b\\c.bmp"
    "palette|warnings 0|data offset 118 leaves room for 16 of the 256 colour-table entries: the rest are taken from pixel bytes"
    "missing|error exit_status|3"
    "missing|file_size|null")
foreach(case IN LISTS json_cases)
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" matched "${case}")
    set(object ${CMAKE_MATCH_1})
    string(REPLACE " " ";" parts "${CMAKE_MATCH_2}")
    set(want "${CMAKE_MATCH_3}")
    if(want STREQUAL "null")
        string(JSON got TYPE "${${object}}" ${parts})
        string(TOLOWER "${got}" got)
    else()
        string(JSON got GET "${${object}}" ${parts})
    endif()
    if(NOT got STREQUAL want)
        message(FATAL_ERROR "bmpdec --info=json: ${object}'s ${parts} is '${got}', wanted '${want}':\n${${object}}")
    endif()
endforeach()
execute_process(COMMAND ${emulator} ${TOOL} --info=json --format=rgb565 pal1.bmp WORKING_DIRECTORY ${WORK_DIR}
    OUTPUT_VARIABLE plain)
string(JSON plain_memory GET "${plain}" memory)
string(JSON odd_memory GET "${odd_name}" memory)
if(NOT plain_memory STREQUAL odd_memory)
    message(FATAL_ERROR "a copy of pal1.bmp under a name with a quote and a backslash gave other facts")
endif()
expect(2 "unknown form 'xml' for --info, expected text or json" --info=xml rle8.bmp)
