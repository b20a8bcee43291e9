# Install rules: the versioned shared libraries, the public headers, the programs, one
# pkg-config file per public library and a CMake package config (Warden::lingo, Warden::warden).
include(CMakePackageConfigHelpers)

set(WARDEN_INSTALL_LIBRARIES)
foreach(candidate warden_runtime warden_tables lingo warden)
  if(TARGET ${candidate})
    list(APPEND WARDEN_INSTALL_LIBRARIES ${candidate})
  endif()
endforeach()
set(WARDEN_INSTALL_PROGRAMS)
foreach(candidate wardmk2 lingo-irf warden-demo)
  if(TARGET ${candidate})
    list(APPEND WARDEN_INSTALL_PROGRAMS ${candidate})
  endif()
endforeach()

# Installed programs find the project's libraries beside them.
set_target_properties(${WARDEN_INSTALL_LIBRARIES} ${WARDEN_INSTALL_PROGRAMS} PROPERTIES
  INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}:$ORIGIN")

install(TARGETS ${WARDEN_INSTALL_LIBRARIES} EXPORT WardenTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WARDEN_INSTALL_PROGRAMS)
  install(TARGETS ${WARDEN_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(WARDEN_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/lingo.h)
if(TARGET warden)
  list(APPEND WARDEN_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/warden.h)
endif()
install(FILES ${WARDEN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT WardenTargets NAMESPACE Warden:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Warden)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/templates/WardenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/WardenConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Warden)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WardenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/WardenConfig.cmake ${PROJECT_BINARY_DIR}/WardenConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Warden)

# The pkg-config files find the prefix relative to themselves, so an installed tree can move.
file(RELATIVE_PATH WARDEN_PC_UP_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" WARDEN_PC_UP_TO_PREFIX "${WARDEN_PC_UP_TO_PREFIX}")
foreach(public lingo warden)
  if(TARGET ${public})
    set(WARDEN_PC_NAME ${public})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/${public}.pc.in
                   ${PROJECT_BINARY_DIR}/${public}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${public}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endif()
endforeach()
