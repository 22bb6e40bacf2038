# SPDX-License-Identifier: MIT
# The splash program's target, included by the tools and, in a build without them (the ARM11
# one), by the examples, so that its tests run on the target too. Held to strict C99 to show the
# header works for plain C hosts.
add_executable(bmpdec_splash ${CMAKE_CURRENT_LIST_DIR}/bmpdec_splash.c)
set_target_properties(bmpdec_splash PROPERTIES
    OUTPUT_NAME bmpdec-splash C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(bmpdec_splash PRIVATE -pedantic)
target_link_libraries(bmpdec_splash PRIVATE bmpdec bmpdec_warnings)
