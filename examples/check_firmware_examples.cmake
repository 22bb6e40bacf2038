# SPDX-License-Identifier: MIT
# The firmware example and the splash program against each other and against the tool: the
# embedded image's screen, and splash screens on plain files standing in for framebuffer memory,
# laid out by description files as a driver would report them, byte for byte. Where the tool is
# not built (the ARM11 build), the splash on a screen of the image's own size must equal the
# embedded example's screen, and a centred splash must leave every byte around the picture as it
# was (or give it the background). Every layout the splash draws is held to the colours it must
# give a two-colour picture; other layouts are refused untouched.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${emulator} ${SAMPLES} ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)

function(run)
    execute_process(COMMAND ${emulator} ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN}: exit ${rc}, stderr '${err}'")
    endif()
endfunction()

# le(HEX OUT): the little-endian value of a hex byte string.
function(le hex out)
    string(LENGTH "${hex}" n)
    set(v "")
    while(n GREATER 0)
        math(EXPR n "${n} - 2")
        string(SUBSTRING "${hex}" ${n} 2 byte)
        string(APPEND v "${byte}")
    endwhile()
    math(EXPR v "0x${v}")
    set(${out} ${v} PARENT_SCOPE)
endfunction()

# picture_size(BMP MAX_W MAX_H W_OUT H_OUT): the decoder's output size for a 40-byte-header BMP.
function(picture_size bmp max_w max_h w_out h_out)
    file(READ ${bmp} w OFFSET 18 LIMIT 4 HEX)
    file(READ ${bmp} h OFFSET 22 LIMIT 4 HEX)
    le(${w} w)
    le(${h} h)
    if(h GREATER 2147483647)
        math(EXPR h "4294967296 - ${h}")
    endif()
    math(EXPR sx "(${w} + ${max_w} - 1) / ${max_w}")
    math(EXPR sy "(${h} + ${max_h} - 1) / ${max_h}")
    set(s ${sx})
    if(sy GREATER sx)
        set(s ${sy})
    endif()
    math(EXPR ow "${w} / ${s}")
    math(EXPR oh "${h} / ${s}")
    set(${w_out} ${ow} PARENT_SCOPE)
    set(${h_out} ${oh} PARENT_SCOPE)
endfunction()

# panel(NAME WIDTH HEIGHT XOFFSET YOFFSET LINE_LENGTH LINES LAYOUT): a description file NAME.txt for
# a visible page of WIDTH x HEIGHT at XOFFSET, YOFFSET in LINES lines of LINE_LENGTH bytes, and its
# stand-in memory NAME.fb full of 'Z' (0x5a). LAYOUT is "bits red green blue transp", each channel
# as offset/length.
function(panel name w h xoff yoff line lines layout)
    string(REPLACE " " ";" layout "${layout}")
    list(GET layout 0 bits)
    set(text "xres ${w}\nyres ${h}\nxoffset ${xoff}\nyoffset ${yoff}\nbits_per_pixel ${bits}\n")
    set(i 1)
    foreach(field IN ITEMS red green blue transp)
        list(GET layout ${i} c)
        string(REPLACE "/" " " c "${c}")
        string(APPEND text "${field} ${c}\n")
        math(EXPR i "${i} + 1")
    endforeach()
    math(EXPR smem "${line} * ${lines}")
    string(APPEND text "line_length ${line}\nsmem_len ${smem}\ntype 0\nvisual 2\n")
    file(WRITE ${WORK_DIR}/${name}.txt "${text}")
    string(REPEAT "Z" ${smem} fill)
    file(WRITE ${WORK_DIR}/${name}.fb "${fill}")
endfunction()

# Named as the kernel names pixel formats, high bits first (RGB888: red at bit 16), with a prefix:
# if() would read a quoted layout name as the variable. 18-bit panels come as 18 or 24 bits a pixel.
set(layout_RGB565 "16 11/5 5/6 0/5 0/0")
set(layout_BGR565 "16 0/5 5/6 11/5 0/0")
set(layout_RGB666 "18 12/6 6/6 0/6 0/0")
set(layout_BGR666 "24 0/6 6/6 12/6 0/0")
set(layout_RGB888 "24 16/8 8/8 0/8 0/0")
set(layout_BGR888 "24 0/8 8/8 16/8 0/0")
set(layout_XRGB8888 "32 16/8 8/8 0/8 0/0")
set(layout_XBGR8888 "32 0/8 8/8 16/8 0/0")
set(layout_ARGB8888 "32 16/8 8/8 0/8 24/8")

# panel_hex(LAYOUT R G B OUT): the colour as LAYOUT stores it, little-endian hex, from 8-bit
# channels (16- and 18-bit panels keep the top bits).
function(panel_hex layout r g b out)
    string(REPLACE " " ";" fields "${layout_${layout}}")
    list(GET fields 0 bits)
    math(EXPR bytes "(${bits} + 7) / 8")
    set(value 0)
    set(i 1)
    foreach(c IN ITEMS ${r} ${g} ${b})
        list(GET fields ${i} field)
        string(REPLACE "/" ";" field "${field}")
        list(GET field 0 offset)
        list(GET field 1 length)
        math(EXPR value "${value} | ((${c} >> (8 - ${length})) << ${offset})")
        math(EXPR i "${i} + 1")
    endforeach()
    list(GET fields 4 alpha)
    if(NOT alpha STREQUAL "0/0")
        math(EXPR value "${value} | 0xFF000000")
    endif()
    set(hex "")
    foreach(k RANGE 1 ${bytes})
        math(EXPR byte "${value} & 255" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${byte}" 2 -1 byte)
        string(LENGTH "${byte}" n)
        if(n EQUAL 1)
            set(byte "0${byte}")
        endif()
        string(APPEND hex "${byte}")
        math(EXPR value "${value} >> 8")
    endforeach()
    set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The embedded example's screen, and the splash on a screen of exactly that size.
execute_process(COMMAND ${emulator} ${EMBEDDED} OUTPUT_FILE ${WORK_DIR}/embedded.raw RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "embedded_image: exit ${rc}")
endif()
picture_size(${EMBEDDED_IMAGE} 320 240 ew eh)
math(EXPR stride "${ew} * 2")
panel(exact ${ew} ${eh} 0 0 ${stride} ${eh} "${layout_RGB565}")
run(${SPLASH} --no-dither --screen=exact.txt --device=exact.fb ${EMBEDDED_IMAGE})
file(SHA256 ${WORK_DIR}/embedded.raw h_embedded)
file(SHA256 ${WORK_DIR}/exact.fb h_exact)
if(NOT h_embedded STREQUAL h_exact)
    message(FATAL_ERROR "embedded_image and bmpdec-splash give different screens for the same image")
endif()
if(TOOL)
    run(${TOOL} --raw --top-down --format=rgb565 ${EMBEDDED_IMAGE} tool.raw)
    file(SHA256 ${WORK_DIR}/tool.raw h_tool)
    if(NOT h_embedded STREQUAL h_tool)
        message(FATAL_ERROR "embedded_image's screen differs from bmpdec --raw --top-down --format=rgb565")
    endif()
endif()

# The colours of every layout: the 1-bit sample's two colours, (20, 30, 90) and (250, 220, 120),
# as each panel stores them (little-endian pixel values; 16- and 18-bit ones keep the top bits of
# each). Every pixel of the picture must be one of its two codes, in the same places on every panel.
set(colour_cases
    "RGB565|eb10|effe"
    "BGR565|e258|ff7e"
    "RGB666|d65100|deed03"
    "BGR666|c56101|feed01"
    "RGB888|5a1e14|78dcfa"
    "BGR888|141e5a|fadc78"
    "XRGB8888|5a1e1400|78dcfa00"
    "XBGR8888|141e5a00|fadc7800"
    "ARGB8888|5a1e14ff|78dcfaff") # an alpha channel in the spare byte is made opaque
set(pattern "")
foreach(case IN LISTS colour_cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 layout)
    list(GET case 1 dark)
    list(GET case 2 light)
    string(REGEX MATCH "^[0-9]+" bits "${layout_${layout}}")
    math(EXPR bpp "(${bits} + 7) / 8")
    math(EXPR line "61 * ${bpp}")
    panel(colours 61 41 0 0 ${line} 41 "${layout_${layout}}")
    run(${SPLASH} --no-dither --screen=colours.txt --device=colours.fb pal1.bmp)
    file(READ ${WORK_DIR}/colours.fb got HEX)
    string(REPEAT ".." ${bpp} one)
    string(REGEX MATCHALL "${one}" pixels "${got}")
    list(TRANSFORM pixels REPLACE "^${dark}$" "D")
    list(TRANSFORM pixels REPLACE "^${light}$" "L")
    list(JOIN pixels "" seen)
    if(NOT seen MATCHES "^[DL]+$" OR NOT seen MATCHES "D" OR NOT seen MATCHES "L")
        string(SUBSTRING "${got}" 0 96 start)
        message(FATAL_ERROR "pal1.bmp on a ${layout} panel: pixels other than ${dark} and ${light}, "
            "or not both: ${start}...")
    endif()
    if(pattern STREQUAL "")
        set(pattern "${seen}")
    elseif(NOT seen STREQUAL pattern)
        message(FATAL_ERROR "pal1.bmp on a ${layout} panel: the two colours are not where the other panels have them")
    endif()
endforeach()

# Layouts the splash does not draw are refused by name, leaving the memory as it was.
set(refused
    "16 10/5 5/5 0/5 0/0"  # RGB555
    "32 8/8 16/8 24/8 0/0" # BGRX: red in the second byte
    "24 16/8 8/8 0/8 24/8" # an alpha channel outside the pixel
    "16 11/5 5/6 0/4 0/0"  # a 4-bit blue
    "18 12/6 6/6 0/6 18/6" # an alpha channel beside 18-bit pixels
    "8 0/8 0/8 0/8 0/0")   # a palette panel
foreach(layout IN LISTS refused)
    panel(refused 8 8 0 0 32 8 "${layout}")
    file(SHA256 ${WORK_DIR}/refused.fb before)
    execute_process(COMMAND ${emulator} ${SPLASH} --screen=refused.txt --device=refused.fb pal1.bmp
        WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
    string(REPLACE " " ";" fields "${layout}")
    list(GET fields 0 bits)
    list(GET fields 1 red)
    list(GET fields 3 blue)
    file(SHA256 ${WORK_DIR}/refused.fb after)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "${bits} bits a pixel; red ${red}, .* blue ${blue}, .* is none of the packed true-colour RGB565, BGR565, RGB666, BGR666, RGB888, BGR888, XRGB8888, XBGR8888"
       OR NOT before STREQUAL after)
        message(FATAL_ERROR "a panel of ${layout}: exit ${rc}, stderr '${err}', memory changed: ${before} ${after}")
    endif()
endforeach()
# And a visible page that runs past the memory.
panel(outside 8 8 0 4 16 10 "${layout_RGB565}")
execute_process(COMMAND ${emulator} ${SPLASH} --screen=outside.txt --device=outside.fb pal1.bmp
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "a visible page of 8 x 8 at 0, 4 does not fit 160 bytes of 16-byte lines")
    message(FATAL_ERROR "a page past the memory: exit ${rc}, stderr '${err}'")
endif()

# Pictures centred on the visible page, which may lie anywhere in the memory (a double-buffered
# screen shows its second page); the page around them left as it was, or given the background.
# Byte for byte the tool's rows, dithered as the splash dithers them on 16- and 18-bit panels.
# image | page width | height | x offset | y offset | line length | lines | layout | background (- none)
set(cases
    "rle8.bmp|200|150|0|0|408|150|RGB565|-"             # bottom-up, fits as it is
    "rgb24-topdown.bmp|150|100|0|0|452|100|BGR888|-"    # top-down
    "rgb32.bmp|120|80|0|0|360|80|RGB888|-"              # the decoder's 4-byte RGB888 pixels of a 32-bit image
    "rgb24-large.bmp|200|150|0|150|800|300|XRGB8888|-"  # shrunk by 4 to fit, on the second page
    "rgb24.bmp|140|90|10|5|640|100|XBGR8888|-"          # a page inside a wider, taller memory
    "rgb24.bmp|70|50|3|2|240|60|RGB666|-"               # 18 bits a pixel, shrunk by 2
    "rgb24.bmp|70|50|0|0|210|50|BGR666|102030"         # 18 bits in a 24-bit pixel, on a background
    "rle4.bmp|200|130|4|10|1000|150|ARGB8888|c0ffee"   # a background only on the visible page
    "rgb16-565.bmp|120|70|0|0|240|70|BGR565|ffffff")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 image)
    list(GET case 1 sw)
    list(GET case 2 sh)
    list(GET case 3 xoff)
    list(GET case 4 yoff)
    list(GET case 5 stride)
    list(GET case 6 lines)
    list(GET case 7 layout)
    list(GET case 8 background)
    if(background STREQUAL "-")
        set(background "")
    endif()
    string(REGEX MATCH "^[0-9]+" bits "${layout_${layout}}")
    math(EXPR bpp "(${bits} + 7) / 8")
    # 16- and 18-bit panels both ways: dithered against the tool's dithered rows, and without.
    set(ways with-dither)
    if(bits LESS 24 OR layout MATCHES "666$")
        list(APPEND ways without-dither)
    endif()
    foreach(way IN LISTS ways)
        set(no_dither "")
        set(tool_dither "")
        if(way MATCHES "^without")
            set(no_dither --no-dither)
        elseif(bits LESS 24 OR layout MATCHES "666$")
            set(tool_dither --dither)
        endif()
        panel(screen ${sw} ${sh} ${xoff} ${yoff} ${stride} ${lines} "${layout_${layout}}")
        set(fill "")
        if(background)
            set(fill --background=${background})
        endif()
        run(${SPLASH} ${no_dither} ${fill} --screen=screen.txt --device=screen.fb ${image})
        file(READ ${WORK_DIR}/screen.fb got HEX)

        picture_size(${WORK_DIR}/${image} ${sw} ${sh} ow oh)
        math(EXPR x0 "(${sw} - ${ow}) / 2")
        math(EXPR y0 "${yoff} + (${sh} - ${oh}) / 2")
        math(EXPR left "(${xoff} + ${x0}) * ${bpp} * 2")
        math(EXPR row_hex "${ow} * ${bpp} * 2")
        math(EXPR right "${stride} * 2 - ${left} - ${row_hex}")
        string(REPEAT "5a" ${stride} blank)
        string(SUBSTRING "${blank}" 0 ${left} left_hex)
        string(SUBSTRING "${blank}" 0 ${right} right_hex)
        string(REPEAT "5a" ${ow} row_blank)
        string(REPEAT "${row_blank}" ${bpp} row_blank)
        # With a background, the visible page's part of each line is the background's.
        set(page_blank "${blank}")
        if(background)
            string(SUBSTRING "${background}" 0 2 r)
            string(SUBSTRING "${background}" 2 2 g)
            string(SUBSTRING "${background}" 4 2 b)
            panel_hex(${layout} 0x${r} 0x${g} 0x${b} bg)
            math(EXPR page_left "${xoff} * ${bpp} * 2")
            math(EXPR page_right "(${stride} - (${xoff} + ${sw}) * ${bpp}) * 2")
            math(EXPR x1 "${x0} + ${ow}")
            string(SUBSTRING "${blank}" 0 ${page_left} outside_left)
            string(SUBSTRING "${blank}" 0 ${page_right} outside_right)
            string(REPEAT "${bg}" ${sw} page)
            set(page_blank "${outside_left}${page}${outside_right}")
            string(REPEAT "${bg}" ${x0} bg_left)
            math(EXPR n "${sw} - ${x1}")
            string(REPEAT "${bg}" ${n} bg_right)
            set(left_hex "${outside_left}${bg_left}")
            set(right_hex "${bg_right}${outside_right}")
        endif()
        if(TOOL)
            set(tool_format rgb888)
            if(bits EQUAL 16)
                set(tool_format rgb565)
            elseif(bits EQUAL 18 OR layout MATCHES "666$")
                set(tool_format rgb666)
            endif()
            run(${TOOL} --raw --top-down --format=${tool_format} ${tool_dither} --max=${sw}x${sh} ${image} rows.raw)
            file(READ ${WORK_DIR}/rows.raw rows HEX)
            string(LENGTH "${rows}" rows_len)
            math(EXPR delivered "${rows_len} / (${ow} * ${oh} * 2)")
            if(delivered EQUAL 4)
                string(REGEX REPLACE "(......).." "\\1" rows "${rows}") # drop the fourth byte
            endif()
            # the tool's red, green, blue bytes as the panel stores them
            if(tool_format STREQUAL "rgb666" OR layout STREQUAL "BGR565")
                # bits move between bytes: a pixel at a time
                if(tool_format STREQUAL "rgb565")
                    string(REGEX MATCHALL "...." pixels "${rows}")
                else()
                    string(REGEX MATCHALL "......" pixels "${rows}")
                endif()
                set(rows "")
                foreach(p IN LISTS pixels)
                    if(tool_format STREQUAL "rgb565")
                        le(${p} w)
                        math(EXPR r "(${w} >> 11) << 3")
                        math(EXPR g "((${w} >> 5) & 63) << 2")
                        math(EXPR b "(${w} & 31) << 3")
                    else()
                        string(SUBSTRING "${p}" 0 2 r)
                        string(SUBSTRING "${p}" 2 2 g)
                        string(SUBSTRING "${p}" 4 2 b)
                        set(r 0x${r})
                        set(g 0x${g})
                        set(b 0x${b})
                    endif()
                    panel_hex(${layout} ${r} ${g} ${b} hex)
                    string(APPEND rows "${hex}")
                endforeach()
            elseif(layout STREQUAL "RGB888")
                string(REGEX REPLACE "(..)(..)(..)" "\\3\\2\\1" rows "${rows}")
            elseif(layout STREQUAL "XRGB8888")
                string(REGEX REPLACE "(..)(..)(..)" "\\3\\2\\100" rows "${rows}")
            elseif(layout STREQUAL "ARGB8888")
                string(REGEX REPLACE "(..)(..)(..)" "\\3\\2\\1ff" rows "${rows}")
            elseif(layout STREQUAL "XBGR8888")
                string(REGEX REPLACE "(..)(..)(..)" "\\1\\2\\300" rows "${rows}")
            endif()
        endif()
        set(want "")
        math(EXPR last "${lines} - 1")
        math(EXPR page_end "${yoff} + ${sh}")
        foreach(y RANGE 0 ${last})
            math(EXPR r "${y} - ${y0}")
            if(y LESS yoff OR y GREATER_EQUAL page_end)
                string(APPEND want "${blank}")
            elseif(r LESS 0 OR r GREATER_EQUAL oh)
                string(APPEND want "${page_blank}")
            elseif(TOOL)
                math(EXPR at "${r} * ${row_hex}")
                string(SUBSTRING "${rows}" ${at} ${row_hex} piece)
                string(APPEND want "${left_hex}${piece}${right_hex}")
            else()
                math(EXPR at "${y} * ${stride} * 2 + ${left}")
                string(SUBSTRING "${got}" ${at} ${row_hex} piece)
                if(piece STREQUAL row_blank)
                    message(FATAL_ERROR "${image} on a ${layout} panel: picture row ${r} was not written")
                endif()
                string(APPEND want "${left_hex}${piece}${right_hex}")
            endif()
        endforeach()
        if(NOT got STREQUAL want)
            message(FATAL_ERROR "${image} on a ${sw} x ${sh} ${layout} page at ${xoff}, ${yoff} (lines of ${stride} bytes, background '${background}', ${way}): the bytes differ from a ${ow} x ${oh} picture centred on it")
        endif()
    endforeach()
endforeach()

# Dithering, on by default on 16- and 18-bit panels, also where the tool is not built: every
# channel of every pixel is within a level of the undithered picture's (the two levels around a
# colour may lie either side of the one its top bits give), a gradient takes other levels in many
# places, and the white corner, which every format holds, stays white. A 63 x 42 shrink of the
# gradient keeps it quick.
foreach(layout RGB565 BGR565 RGB666 BGR666)
    string(REPLACE " " ";" fields "${layout_${layout}}")
    list(GET fields 0 bits)
    math(EXPR bpp "(${bits} + 7) / 8")
    math(EXPR line "70 * ${bpp}")
    foreach(way dither no-dither)
        panel(${way} 70 50 0 0 ${line} 50 "${layout_${layout}}")
        set(flag "")
        if(way STREQUAL "no-dither")
            set(flag --no-dither)
        endif()
        run(${SPLASH} ${flag} --screen=${way}.txt --device=${way}.fb rgb24.bmp)
        file(READ ${WORK_DIR}/${way}.fb memory_${way} HEX)
    endforeach()
    string(REPEAT ".." ${bpp} one)
    string(REGEX MATCHALL "${one}" dithered "${memory_dither}")
    string(REGEX MATCHALL "${one}" plain "${memory_no-dither}")
    list(LENGTH plain n)
    math(EXPR last "${n} - 1")
    set(moved 0)
    foreach(i RANGE ${last})
        list(GET dithered ${i} d)
        list(GET plain ${i} p)
        if(d STREQUAL p)
            continue()
        endif()
        if(p MATCHES "^(5a)+$")
            message(FATAL_ERROR "rgb24.bmp dithered on a ${layout} panel: pixel ${i}, outside the picture, is ${d}")
        endif()
        le(${d} dv)
        le(${p} pv)
        foreach(c 1 2 3)
            list(GET fields ${c} field)
            string(REPLACE "/" ";" field "${field}")
            list(GET field 0 offset)
            list(GET field 1 length)
            math(EXPR dl "(${dv} >> ${offset}) & ((1 << ${length}) - 1)")
            math(EXPR pl "(${pv} >> ${offset}) & ((1 << ${length}) - 1)")
            math(EXPR step "${dl} - ${pl}")
            if(step LESS -1 OR step GREATER 1)
                message(FATAL_ERROR "rgb24.bmp dithered on a ${layout} panel: pixel ${i} is ${d}, undithered ${p}: a channel moved by ${step} levels")
            endif()
        endforeach()
        math(EXPR moved "${moved} + 1")
    endforeach()
    panel_hex(${layout} 255 255 255 white)
    math(EXPR at "4 * 70 + 3") # the picture's top-left pixel, at 3, 4 on the page
    list(GET dithered ${at} corner)
    if(moved LESS 100 OR NOT corner STREQUAL white)
        message(FATAL_ERROR "rgb24.bmp dithered on a ${layout} panel: ${moved} of ${n} pixels differ from the undithered picture, the white corner is ${corner}; wanted a pattern and ${white}")
    endif()
endforeach()

# The program's own failures: no image, a bad colour, a missing image or device, and a device
# that is a plain file, whose layout cannot be asked for.
panel(plain 8 8 0 0 16 8 "${layout_RGB565}")
foreach(case
        "2|no image|--screen=plain.txt --device=plain.fb"
        "2|--screen needs --device=FILE|--screen=plain.txt pal1.bmp"
        "2|bad colour for --background, expected RRGGBB in hex: 12345|--background=12345 pal1.bmp"
        "2|unknown option --dither|--dither pal1.bmp"
        "3|missing\\.bmp: cannot open: No such file or directory|--device=plain.fb missing.bmp"
        "4|absent\\.fb: cannot open: No such file or directory|--screen=plain.txt --device=absent.fb pal1.bmp"
        "4|plain\\.fb: not a framebuffer: |--device=plain.fb pal1.bmp")
    string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" matched "${case}")
    set(code ${CMAKE_MATCH_1})
    set(regex "^bmpdec-splash: ${CMAKE_MATCH_2}")
    separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_3}")
    execute_process(COMMAND ${emulator} ${SPLASH} ${args} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL code OR NOT err MATCHES "${regex}")
        message(FATAL_ERROR "bmpdec-splash ${args}: exit ${rc}, stderr '${err}'; wanted exit ${code} and '${regex}'")
    endif()
endforeach()
