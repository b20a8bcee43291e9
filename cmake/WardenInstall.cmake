# Install rules. The layout, under any prefix:
#   <libdir>/liblingo.so.2, libwarden.so.2 and their development links: the public libraries;
#   <libdir>/warden/: the private libraries (runtime, tables) and the Qt module the runtime loads,
#   without development links;
#   <includedir>/warden/: lingo.h and warden.h;
#   <libdir>/pkgconfig/lingo.pc, warden.pc and <libdir>/cmake/Warden/ (Warden::lingo,
#   Warden::warden, which brings Warden::lingo with it);
#   <bindir>: the programs, <mandir>/man1: their manual pages (compressed);
#   <datadir>/doc/<package>/: the licence (as "copyright") of each package, and the API
#   reference and the changelog in the development package's.
# Every library and program finds the others through a RUNPATH relative to itself, so a tree
# unpacked anywhere works. Each file belongs to one install component, which CPack turns into
# one Debian package (cmake/WardenPackages.cmake).
include(CMakePackageConfigHelpers)

set(WARDEN_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/warden)

# The Debian package of each install component (cmake/WardenPackages.cmake); the library
# packages carry the SONAME's number.
set(WARDEN_PACKAGE_lingo liblingo${PROJECT_VERSION_MAJOR})
set(WARDEN_PACKAGE_warden libwarden${PROJECT_VERSION_MAJOR})
set(WARDEN_PACKAGE_private libwarden-private${PROJECT_VERSION_MAJOR})
set(WARDEN_PACKAGE_development libwarden-dev)
set(WARDEN_PACKAGE_tools warden-tools)
set(WARDEN_PACKAGED_COMPONENTS lingo warden private development tools)
set(WARDEN_PACKAGE_RELEASE 1)

set(WARDEN_PRIVATE_LIBRARIES)
foreach(candidate warden_runtime warden_tables warden_postgresql warden_qt)
  if(TARGET ${candidate})
    list(APPEND WARDEN_PRIVATE_LIBRARIES ${candidate})
  endif()
endforeach()
set(WARDEN_INSTALL_PROGRAMS)
foreach(candidate wardmk2 lingo-irf)
  if(TARGET ${candidate})
    list(APPEND WARDEN_INSTALL_PROGRAMS ${candidate})
  endif()
endforeach()

# RUNPATHs: the public libraries look beside themselves (libwarden.so needs liblingo.so) and in
# warden/ there, the private ones beside themselves, the programs in the library directory and
# its warden/, seen from the bindir.
file(RELATIVE_PATH WARDEN_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(lingo warden PROPERTIES INSTALL_RPATH "$ORIGIN:$ORIGIN/warden")
set_target_properties(${WARDEN_PRIVATE_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(${WARDEN_INSTALL_PROGRAMS} PROPERTIES
  INSTALL_RPATH "$ORIGIN/${WARDEN_BIN_TO_LIB}:$ORIGIN/${WARDEN_BIN_TO_LIB}/warden")

install(TARGETS ${WARDEN_PRIVATE_LIBRARIES}
  LIBRARY DESTINATION ${WARDEN_PRIVATE_LIBDIR} NAMELINK_SKIP COMPONENT private)

install(TARGETS lingo EXPORT WardenTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lingo NAMELINK_COMPONENT development)
install(TARGETS warden EXPORT WardenTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT warden NAMELINK_COMPONENT development)

install(TARGETS ${WARDEN_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT tools)
# The sample host application is installed for trying, never packaged.
if(TARGET warden-demo)
  set_target_properties(warden-demo PROPERTIES
    INSTALL_RPATH "$ORIGIN/${WARDEN_BIN_TO_LIB}:$ORIGIN/${WARDEN_BIN_TO_LIB}/warden")
  install(TARGETS warden-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT demo)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/lingo.h ${PROJECT_SOURCE_DIR}/include/warden.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/warden COMPONENT development)

install(EXPORT WardenTargets NAMESPACE Warden:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Warden
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/templates/WardenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/WardenConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Warden)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WardenConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/WardenConfig.cmake ${PROJECT_BINARY_DIR}/WardenConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Warden COMPONENT development)

# The pkg-config files find the prefix relative to themselves, so an installed tree can move.
file(RELATIVE_PATH WARDEN_PC_UP_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" WARDEN_PC_UP_TO_PREFIX "${WARDEN_PC_UP_TO_PREFIX}")
foreach(public lingo warden)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/${public}.pc.in
                 ${PROJECT_BINARY_DIR}/${public}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${public}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# Manual pages, compressed as Debian installs them.
find_program(WARDEN_GZIP gzip REQUIRED)
set(WARDEN_MAN_PAGES)
foreach(page wardmk2.1 lingo-irf.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${WARDEN_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}
    COMMENT "Compressing the manual page ${page}")
  list(APPEND WARDEN_MAN_PAGES ${compressed})
endforeach()
add_custom_target(warden_man_pages ALL DEPENDS ${WARDEN_MAN_PAGES})
install(FILES ${WARDEN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

# The licence in each package's documentation directory, and what a developer reads beside it.
foreach(component IN LISTS WARDEN_PACKAGED_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WARDEN_PACKAGE_${component}}
    RENAME copyright COMPONENT ${component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WARDEN_PACKAGE_development}
  COMPONENT development)
