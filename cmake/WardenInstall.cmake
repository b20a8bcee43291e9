# Install rules. The layout, under any prefix:
#   <libdir>/liblingo.so.2, libwarden.so.2 and their development links: the public libraries;
#   <libdir>/warden/: the private libraries (runtime, tables) and the two modules they load when
#   needed (the Qt windows, the PostgreSQL engine), without development links;
#   <includedir>/warden/: lingo.h and warden.h;
#   <libdir>/pkgconfig/lingo.pc, warden.pc and <libdir>/cmake/Warden/ (Warden::lingo,
#   Warden::warden, which brings Warden::lingo with it);
#   <bindir>: the programs, <mandir>/man1: their manual pages, <mandir>/man3: a page in section
#   3warden for every export (all compressed);
#   <datadir>/warden/languages: the language files;
#   <datadir>/doc/libwarden-dev/: docs/ (the API reference among them), the changelog, the
#   security policy and examples/ (two host programs with their build files).
# Every library and program finds the others through a RUNPATH relative to itself, so a tree
# unpacked anywhere works. The Debian packages (debian/) take these files as they are installed;
# each file belongs to one install component, which names its part (debian/*.install).
include(CMakePackageConfigHelpers)

# The pkg-config files of a tree that may move find the prefix relative to themselves; those of
# a packaged tree name it, and leave out the flags for the compiler's own directories.
option(WARDEN_RELOCATABLE_PKGCONFIG
       "The .pc files find the prefix relative to themselves (OFF: the absolute prefix)" ON)

set(WARDEN_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/warden)

# The Debian packages of the two modules (debian/control). A loader that cannot find its module
# names the package in its message.
set(WARDEN_QT_MODULE_PACKAGE libwarden${PROJECT_VERSION_MAJOR}-qt)
set(WARDEN_POSTGRESQL_MODULE_PACKAGE libwarden${PROJECT_VERSION_MAJOR}-postgresql)
target_compile_definitions(warden_runtime PRIVATE
  WARDEN_QT_MODULE_PACKAGE="${WARDEN_QT_MODULE_PACKAGE}")
target_compile_definitions(warden_tables PRIVATE
  WARDEN_POSTGRESQL_MODULE_PACKAGE="${WARDEN_POSTGRESQL_MODULE_PACKAGE}")
set(WARDEN_DEVELOPMENT_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/libwarden-dev)

set(WARDEN_PRIVATE_LIBRARIES)
foreach(candidate warden_runtime warden_tables warden_postgresql warden_qt)
  if(TARGET ${candidate})
    list(APPEND WARDEN_PRIVATE_LIBRARIES ${candidate})
  endif()
endforeach()
set(WARDEN_INSTALL_PROGRAMS)
foreach(candidate wardmk2 lingo-irf wardadm wardlog)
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

foreach(library IN LISTS WARDEN_PRIVATE_LIBRARIES)
  set(component private)
  if(library STREQUAL "warden_qt")
    set(component qt)
  elseif(library STREQUAL "warden_postgresql")
    set(component postgresql)
  endif()
  install(TARGETS ${library}
    LIBRARY DESTINATION ${WARDEN_PRIVATE_LIBDIR} NAMELINK_SKIP COMPONENT ${component})
endforeach()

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

if(WARDEN_RELOCATABLE_PKGCONFIG)
  file(RELATIVE_PATH WARDEN_PC_UP_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" WARDEN_PC_UP_TO_PREFIX "${WARDEN_PC_UP_TO_PREFIX}")
  set(WARDEN_PC_PREFIX_COMMENT "# Relocatable: the prefix is wherever the installed tree lies.")
  set(WARDEN_PC_PREFIX "\${pcfiledir}/${WARDEN_PC_UP_TO_PREFIX}")
  set(WARDEN_PC_LIBDIR_FLAG "-L\${libdir} ")
else()
  set(WARDEN_PC_PREFIX_COMMENT "# Installed under ${CMAKE_INSTALL_PREFIX}.")
  set(WARDEN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(WARDEN_PC_LIBDIR_FLAG "-L\${libdir} ")
  if(CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
    set(WARDEN_PC_LIBDIR_FLAG "")
  endif()
endif()
foreach(public lingo warden)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/templates/${public}.pc.in
                 ${PROJECT_BINARY_DIR}/${public}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${public}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# Manual pages, compressed as Debian installs them.
find_program(WARDEN_GZIP gzip REQUIRED)
set(WARDEN_MAN_PAGES)
foreach(page wardmk2.1 lingo-irf.1 wardadm.1 wardlog.1)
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

# A manual page in section 3warden for every export of both headers, from its part of the API
# reference (cmake/WardenApiManPages.cmake); pandoc writes the roff.
find_program(WARDEN_PANDOC pandoc REQUIRED)
set(WARDEN_API_PAGES_DIR ${PROJECT_BINARY_DIR}/man3)
set(WARDEN_API_PAGE_STAMPS)
foreach(public lingo warden)
  warden_header_exports(${PROJECT_SOURCE_DIR}/include/${public}.h names)
  set(stamp ${PROJECT_BINARY_DIR}/man3-${public}.list)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDOCUMENT=${PROJECT_SOURCE_DIR}/docs/api.md "-DNAMES=${names}"
            -DHEADER=${public}.h -DLIBRARY=${public} -DVERSION=${PROJECT_VERSION}
            -DPANDOC=${WARDEN_PANDOC} -DGZIP=${WARDEN_GZIP} -DOUTPUT=${WARDEN_API_PAGES_DIR}
            -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/WardenApiManPages.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/include/${public}.h
            ${PROJECT_SOURCE_DIR}/cmake/WardenApiManPages.cmake
    COMMENT "Making the manual pages of ${public}.h from docs/api.md"
    VERBATIM)
  list(APPEND WARDEN_API_PAGE_STAMPS ${stamp})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/include/${public}.h)
endforeach()
add_custom_target(warden_api_man_pages ALL DEPENDS ${WARDEN_API_PAGE_STAMPS})
install(DIRECTORY ${WARDEN_API_PAGES_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT development FILES_MATCHING PATTERN "*.3warden.gz")

# What a developer reads: docs/ (but the manual pages' sources, installed as pages), the
# changelog, the security policy, and the examples with their build files.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${WARDEN_DEVELOPMENT_DOCDIR}
  COMPONENT development PATTERN "man" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/SECURITY.md
  DESTINATION ${WARDEN_DEVELOPMENT_DOCDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${WARDEN_DEVELOPMENT_DOCDIR}/examples
  COMPONENT development)
