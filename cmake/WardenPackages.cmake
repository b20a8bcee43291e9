# Debian packages, one per install component of cmake/WardenInstall.cmake:
#   liblingo2           liblingo.so.2
#   libwarden2          libwarden.so.2
#   libwarden-private2  <libdir>/warden/: the runtime and table-driver libraries both stand on
#   libwarden-dev       the headers, the development links, both .pc files, the CMake package,
#                       the API reference
#   warden-tools        wardmk2, lingo-irf and their manual pages
# Every file lies in exactly one package. The packages depend on one another at exactly this
# version; dpkg-shlibdeps adds the system libraries' packages.
#
#   cmake --preset release && cmake --build --preset release && cpack --preset release
# leaves them in build/packages.
set(WARDEN_PACKAGE_MAINTAINER "The Warden developers <warden@localhost>"
    CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME warden)
set(CPACK_PACKAGE_VENDOR "The Warden developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Security and internationalisation for desktop database applications")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${WARDEN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${WARDEN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${WARDEN_PACKAGED_COMPONENTS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds the project's own libraries that a package needs from another.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${WARDEN_PUBLIC_BUILD_DIR} ${WARDEN_PRIVATE_BUILD_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
foreach(component IN LISTS WARDEN_PACKAGED_COMPONENTS)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${WARDEN_PACKAGE_${component}})
endforeach()

set(CPACK_DEBIAN_LINGO_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LINGO_PACKAGE_DEPENDS "${WARDEN_PACKAGE_private} (= ${version})")
set(CPACK_DEBIAN_LINGO_DESCRIPTION "Texts by language and regional formats for desktop database applications
 liblingo.so hands out user-visible texts by language, section and key from a language
 resource file, derives date, time and number pictures from the regional settings, writes
 dates in words in twelve languages and converts letter case and code pages.")

set(CPACK_DEBIAN_WARDEN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_WARDEN_PACKAGE_DEPENDS
    "${WARDEN_PACKAGE_lingo} (= ${version}), ${WARDEN_PACKAGE_private} (= ${version})")
set(CPACK_DEBIAN_WARDEN_DESCRIPTION "Logins, access rights and audit trail for desktop database applications
 libwarden.so lets a host application log its users in, ask what the user may do in each
 window, lock the screen, change passwords and logins, maintain users and their rights,
 and record security events, all in a table set shared by several programs.")

set(CPACK_DEBIAN_PRIVATE_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PRIVATE_DESCRIPTION "Private libraries of liblingo and libwarden
 The host runtime (settings files, clock, message boxes, windows) and the keyed-table
 driver that liblingo.so, libwarden.so and the Warden tools stand on. Nothing else links
 against them.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${WARDEN_PACKAGE_lingo} (= ${version}), ${WARDEN_PACKAGE_warden} (= ${version})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Development files of liblingo and libwarden
 The C headers lingo.h and warden.h, the pkg-config files lingo.pc and warden.pc, the CMake
 package Warden (targets Warden::lingo and Warden::warden) and the API reference.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${WARDEN_PACKAGE_private} (= ${version})")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Tools of Warden: the table-set setup and language files
 wardmk2 creates the security table set that libwarden.so uses; lingo-irf creates, imports,
 exports and lists table-form language resource files.")

include(CPack)
