# Installs the shared library with its SONAME links, the public header(s), a CMake package
# (find_package(bmpdec) -> bmpdec::bmpdec) and a pkg-config file. Included by the top level.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(BMPDEC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bmpdec)
set(BMPDEC_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS bmpdec EXPORT bmpdecTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(BMPDEC_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/hdr/bmpdec.h)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/hdr/bmpdec.hpp)
    list(APPEND BMPDEC_PUBLIC_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/hdr/bmpdec.hpp)
endif()
install(FILES ${BMPDEC_PUBLIC_HEADERS}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT bmpdecTargets NAMESPACE bmpdec:: FILE bmpdecTargets.cmake
    DESTINATION ${BMPDEC_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/bmpdecConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/bmpdecConfig.cmake
    INSTALL_DESTINATION ${BMPDEC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/bmpdecConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bmpdecConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/bmpdecConfigVersion.cmake
    DESTINATION ${BMPDEC_CMAKE_DIR} COMPONENT development)

# The .pc file finds its prefix from its own place, like the CMake package, so an install moved
# or made with `cmake --install --prefix DIR` still points at itself.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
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
configure_file(${CMAKE_CURRENT_LIST_DIR}/bmpdec.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bmpdec.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bmpdec.pc
    DESTINATION ${BMPDEC_PKGCONFIG_DIR} COMPONENT development)
