# SPDX-License-Identifier: MIT
# The tool on a good sample and on bad inputs: exit codes, error lines, and no output left behind.
include(${CMAKE_CURRENT_LIST_DIR}/tool_test.cmake)
file(WRITE ${WORK_DIR}/notbmp.bmp "this is text, not a picture\n")

# A bottom-up 24-bit sample shown the right way up: the white corner block is at the top left.
expect(0 "^$" rgb24.bmp out.ppm)
file(READ ${WORK_DIR}/out.ppm head LIMIT 14)
file(SIZE ${WORK_DIR}/out.ppm size)
math(EXPR want "14 + 127 * 85 * 3")
if(NOT head STREQUAL "P6\n127 85\n255\n" OR NOT size EQUAL want)
    message(FATAL_ERROR "out.ppm: header '${head}', ${size} bytes; wanted 127 x 85 and ${want} bytes")
endif()
file(READ ${WORK_DIR}/out.ppm top_left OFFSET 14 LIMIT 3 HEX)
math(EXPR bottom_left "14 + 84 * 127 * 3")
file(READ ${WORK_DIR}/out.ppm bottom_left OFFSET ${bottom_left} LIMIT 3 HEX)
if(NOT top_left STREQUAL "ffffff" OR bottom_left STREQUAL "ffffff")
    message(FATAL_ERROR "out.ppm is upside down: top left ${top_left}, bottom left ${bottom_left}")
endif()
if(PREVIEW_EXT STREQUAL "png")
    expect(0 "^$" --format rgb565 rle4.bmp out.png)
    file(READ ${WORK_DIR}/out.png sig LIMIT 4 HEX)
    if(NOT sig STREQUAL "89504e47")
        message(FATAL_ERROR "out.png does not start with the PNG signature: ${sig}")
    endif()
    # --png-level: the same pixels as the PPM preview at every level, stored at 0 (larger than
    # the pixels), smallest at 9, and level 1 unless told otherwise.
    find_program(PYTHON3 python3 REQUIRED)
    file(READ ${WORK_DIR}/out.ppm ppm HEX)
    string(SUBSTRING "${ppm}" 28 -1 ppm_pixels) # after "P6\n127 85\n255\n"
    foreach(level 0 1 6 9)
        expect(0 "^$" --png-level=${level} rgb24.bmp level${level}.png)
        execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/png_rows.py level${level}.png
            WORKING_DIRECTORY ${WORK_DIR} OUTPUT_FILE ${WORK_DIR}/level${level}.rgb COMMAND_ERROR_IS_FATAL ANY)
        file(READ ${WORK_DIR}/level${level}.rgb pixels HEX)
        if(NOT pixels STREQUAL ppm_pixels)
            message(FATAL_ERROR "--png-level=${level}: the PNG's pixels differ from the PPM preview's")
        endif()
        file(SIZE ${WORK_DIR}/level${level}.png size${level})
    endforeach()
    expect(0 "^$" rgb24.bmp default-level.png)
    same_files(default-level.png level1.png "a PNG preview without --png-level against level 1")
    if(NOT size0 GREATER 32385 OR NOT size9 LESS size1 OR NOT size1 LESS size0)
        message(FATAL_ERROR "PNG sizes at levels 0, 1, 9: ${size0}, ${size1}, ${size9}; wanted 0 above the 32385 bytes of pixels and each level smaller")
    endif()
    expect(2 "bad level '10' for --png-level, expected 0 to 9" --png-level=10 rgb24.bmp bad.png)
    expect(2 "--png-level sets how PNG output is compressed, and OUTPUT 'bad.ppm' is not PNG" --png-level=3 rgb24.bmp bad.ppm)
endif()

expect(3 "^bmpdec: missing\\.bmp: cannot open: No such file or directory\n$" missing.bmp bad.ppm)
expect(1 "^bmpdec: notbmp\\.bmp: not a BMP file \\(BMP_ERR_NOT_BMP, 55\\)\n$" notbmp.bmp bad.ppm)
# A file that ends inside its headers is a decode failure that gives its length, not the black
# picture of the zeros read past its end; from a stream as from a file. Another file's bytes get
# the decoder's refusal however short they are.
foreach(n 0 1 10 17 18 30 53)
    execute_process(COMMAND head -c ${n} rgb24.bmp OUTPUT_FILE ${WORK_DIR}/head${n}.bmp WORKING_DIRECTORY ${WORK_DIR})
    expect(1 "^bmpdec: head${n}\\.bmp: file ends inside its headers, after ${n} bytes? \\([^\n]*\\)\n$" head${n}.bmp bad.ppm)
endforeach()
expect(1 "^bmpdec: head30\\.bmp: file ends inside its headers, after 30 bytes \\(they take 54\\)\n$" --info head30.bmp)
if(NOT out STREQUAL "head30.bmp\n")
    message(FATAL_ERROR "bmpdec --info head30.bmp printed '${out}', wanted only its name")
endif()
expect_sh(1 "^bmpdec: standard input: file ends inside its headers, after 53 bytes \\(they take 54\\)\n$"
    "head -c 53 rgb24.bmp | exec ${EMULATOR} ${TOOL} - bad.ppm")
file(WRITE ${WORK_DIR}/short-text.bmp "GIF89a")
expect(1 "^bmpdec: short-text\\.bmp: not a BMP file" short-text.bmp bad.ppm)

expect(2 "unknown option '--bogus'" --bogus rgb24.bmp bad.ppm)
expect(2 "bad size '0x10' for --max" --max 0x10 rgb24.bmp bad.ppm)
expect(2 "bad size '0x10' for --max" --max=0x10 rgb24.bmp bad.ppm)
expect(2 "option --format needs a value" rgb24.bmp bad.ppm --format)
file(GLOB leftovers ${WORK_DIR}/bad.ppm*)
if(leftovers)
    message(FATAL_ERROR "failed conversions left files behind: ${leftovers}")
endif()

# A batch converts what it can and names what failed.
expect(1 "1 of 2 converted into batch; 1 failed:\nbmpdec: notbmp\\.bmp: not a BMP file" -o batch pal8.bmp notbmp.bmp)
if(NOT EXISTS ${WORK_DIR}/batch/pal8.${PREVIEW_EXT} OR EXISTS ${WORK_DIR}/batch/notbmp.${PREVIEW_EXT})
    message(FATAL_ERROR "batch: wanted batch/pal8.${PREVIEW_EXT} and no batch/notbmp.${PREVIEW_EXT}")
endif()

# Both option spellings, and options after the operands.
expect(0 "^$" --max=64x32 rgb24.bmp small-eq.ppm)
expect(0 "^$" rgb24.bmp small-sp.ppm --max 64x32)
file(READ ${WORK_DIR}/small-eq.ppm head LIMIT 9)
if(NOT head STREQUAL "P6\n42 28\n")
    message(FATAL_ERROR "--max=64x32 gave '${head}', wanted a 42 x 28 preview")
endif()
same_files(small-eq.ppm small-sp.ppm "--max=64x32 against --max 64x32")

# The picture keeps its size unless --max is given, and --no-scale keeps it whatever --max says.
foreach(case "640 480|" "320 240|--max=320x240" "640 480|--no-scale;--max=320x240" "640 480|--max=320x240;--no-scale")
    string(REPLACE "|" ";" parts "${case}")
    list(POP_FRONT parts size)
    expect(0 "^$" ${parts} rgb24-large.bmp large.ppm)
    file(READ ${WORK_DIR}/large.ppm head LIMIT 11)
    if(NOT head STREQUAL "P6\n${size}\n")
        message(FATAL_ERROR "bmpdec ${parts} rgb24-large.bmp gave '${head}', wanted a ${size} preview")
    endif()
endforeach()

# --raw --top-down puts a bottom-up file's rows in the order a top-down file stores them.
expect(0 "^$" --raw --top-down rgb24.bmp flipped.raw)
expect(0 "^$" --raw rgb24-topdown.bmp stored.raw)
same_files(flipped.raw stored.raw "--raw --top-down of a bottom-up file")
expect(0 "^$" --raw rgb24.bmp bottom-up.raw)
file(SHA256 ${WORK_DIR}/bottom-up.raw h1)
file(SHA256 ${WORK_DIR}/stored.raw h2)
if(h1 STREQUAL h2)
    message(FATAL_ERROR "--raw without --top-down should keep a bottom-up file's stored order")
endif()
expect(2 "--top-down orders --raw rows" --top-down rgb24.bmp bad.ppm)
