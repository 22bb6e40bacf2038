# SPDX-License-Identifier: MIT
# Every header of the library compiled on its own, first and alone in a file of its own, so that
# none leans on what another included before it. A target's kernel headers are compiled where
# the build selects that target (build_settings.h decides, as for the library).
file(GLOB_RECURSE bmpdec_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/c_src
     ${PROJECT_SOURCE_DIR}/c_src/*.h)
set(bmpdec_probe_flags -I${PROJECT_SOURCE_DIR}/c_src)
if(BMPDEC_PORTABLE)
    list(APPEND bmpdec_probe_flags -DBMPDEC_PORTABLE=1)
endif()
# Compiled only, not linked: a cross build's probe has no program to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
foreach(target IN ITEMS sse2 armv6)
    string(TOUPPER ${target} upper)
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/selects_${target}.cpp)
    file(WRITE ${probe} "#include \"read_bmp/build_settings.h\"\n"
         "#if BMPDEC_TARGET != BMPDEC_TARGET_${upper}\n#error not this target\n#endif\n")
    try_compile(bmpdec_selects_${target}
        SOURCES ${probe}
        COMPILE_DEFINITIONS ${bmpdec_probe_flags}
        NO_CACHE OUTPUT_VARIABLE probe_output)
    if(NOT bmpdec_selects_${target})
        list(FILTER bmpdec_headers EXCLUDE REGEX "^read_bmp/simd/${target}/")
    endif()
endforeach()
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
set(bmpdec_header_sources)
foreach(header IN LISTS bmpdec_headers)
    string(MAKE_C_IDENTIFIER ${header} name)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/headers_alone/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
    list(APPEND bmpdec_header_sources ${source})
endforeach()
add_library(bmpdec_headers_alone OBJECT ${bmpdec_header_sources})
target_link_libraries(bmpdec_headers_alone PRIVATE bmpdec_options)
