# SPDX-License-Identifier: MIT
# A build of bmpdec itself that names no build type is a Release build, as most C libraries' are;
# a parent project's build type, or its lack of one, stays the parent's.
#
# The library's optimisation level is the build's own: the level in CMAKE_<LANG>_FLAGS (where
# Buildroot puts its -Os and Yocto its -O2) or in the build type's flags. Where they name none (a
# parent project with no build type, a build type whose flags name no level) the library takes
# -O2, and so it does over CMake's stock Release flags, whose -O3 makes the box loops slower
# (8-bit boxes 13 wide 4.59 -> 5.28 instructions a pixel); -O2 is what the speed figures are
# measured at. Debug builds stay unoptimised.
# Included by the top level once bmpdec_options exists, before anything reads CMAKE_BUILD_TYPE.
get_property(bmpdec_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(PROJECT_IS_TOP_LEVEL AND NOT bmpdec_multi_config AND NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING
        "The build type: Release (the default), RelWithDebInfo, MinSizeRel or Debug" FORCE)
endif()

# The level the library adds for `lang` in `config` (empty: none), into `out`.
function(bmpdec_added_level lang config out)
    string(TOUPPER "${config}" cfg)
    set(config_flags "${CMAKE_${lang}_FLAGS_${cfg}}")
    set(line "${CMAKE_${lang}_FLAGS} ${config_flags}")
    string(STRIP "${config_flags}" config_flags)
    string(STRIP "${CMAKE_${lang}_FLAGS_${cfg}_INIT}" stock_flags)
    set(own "${line}")
    if(cfg STREQUAL "RELEASE" AND config_flags STREQUAL stock_flags)
        set(own "${CMAKE_${lang}_FLAGS}")
    endif()
    # The last -O on a command line is the one the compiler takes.
    string(REGEX MATCHALL "(^|[ \t])-O[^ \t]*" own_levels " ${own}")
    string(REGEX MATCHALL "(^|[ \t])-O[^ \t]*" line_levels " ${line}")
    list(POP_BACK own_levels level)
    list(POP_BACK line_levels line_level)
    string(STRIP "${level}" level)
    string(STRIP "${line_level}" line_level)
    if(NOT level AND NOT cfg STREQUAL "DEBUG")
        set(level -O2)
    endif()
    if(level STREQUAL line_level)
        set(level "")
    endif()
    set(${out} "${level}" PARENT_SCOPE)
endfunction()

# Adds the levels of `config` to bmpdec_options, under the generator condition `when`.
function(bmpdec_add_levels config when)
    foreach(lang C CXX)
        bmpdec_added_level(${lang} "${config}" level)
        if(level)
            target_compile_options(bmpdec_options INTERFACE
                "$<$<AND:${when},$<COMPILE_LANGUAGE:${lang}>>:${level}>")
            message(VERBOSE "bmpdec: the library adds ${level} to ${lang} in '${config}'")
        endif()
    endforeach()
endfunction()

if(bmpdec_multi_config)
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
        bmpdec_add_levels(${config} "$<CONFIG:${config}>")
    endforeach()
else()
    bmpdec_add_levels("${CMAKE_BUILD_TYPE}" 1)
endif()
