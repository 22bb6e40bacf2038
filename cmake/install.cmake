# SPDX-License-Identifier: MIT
# Installs the library (shared with its SONAME links, or the static archive), the public headers,
# a CMake package (find_package(bmpdec) -> bmpdec::bmpdec), a pkg-config file and the licence.
# Included by the top level.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BMPDEC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmpdec)
set(BMPDEC_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS bmpdec EXPORT bmpdecTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(FILES ${PROJECT_SOURCE_DIR}/hdr/bmpdec.h ${PROJECT_SOURCE_DIR}/hdr/bmpdec.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# Under the project's own name even when a parent project chose the documentation folder first.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/bmpdec
    COMPONENT runtime)

install(EXPORT bmpdecTargets NAMESPACE bmpdec:: FILE bmpdecTargets.cmake
    DESTINATION ${BMPDEC_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/bmpdecConfig.cmake.in
    ${PROJECT_BINARY_DIR}/bmpdecConfig.cmake
    INSTALL_DESTINATION ${BMPDEC_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/bmpdecConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/bmpdecConfig.cmake
              ${PROJECT_BINARY_DIR}/bmpdecConfigVersion.cmake
    DESTINATION ${BMPDEC_CMAKE_DIR} COMPONENT development)

# The .pc file finds its prefix from its own place, like the CMake package, so an install moved
# or made with `cmake --install --prefix DIR` still points at itself. A distribution build that
# installs into a sysroot under a fixed prefix turns that off: pkg-config 0.29 (not pkgconf) would
# put its sysroot in front of the already resolved paths a second time.
option(BMPDEC_PKGCONFIG_RELOCATABLE "Write a pkg-config file that finds its prefix from its place" ON)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}" OR
   NOT BMPDEC_PKGCONFIG_RELOCATABLE)
    set(BMPDEC_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(BMPDEC_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(BMPDEC_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    file(RELATIVE_PATH BMPDEC_PC_UP /x/${BMPDEC_PKGCONFIG_DIR} /x)
    string(REGEX REPLACE "/$" "" BMPDEC_PC_UP "${BMPDEC_PC_UP}")
    set(BMPDEC_PC_PREFIX "\${pcfiledir}/${BMPDEC_PC_UP}")
    set(BMPDEC_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(BMPDEC_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/bmpdec.pc.in ${PROJECT_BINARY_DIR}/bmpdec.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/bmpdec.pc
    DESTINATION ${BMPDEC_PKGCONFIG_DIR} COMPONENT development)
