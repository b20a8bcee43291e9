# Run by CTest: builds the Debian packages of the build tree with CPack and checks them as a
# packager and a customer would:
#   1. exactly the expected packages, each depending on the others at this exact version;
#   2. every installed file in exactly one package, each file in the package it belongs to;
#   3. unpacked with dpkg -x into a scratch root: each library exports what its header declares,
#      the Qt module finds its libraries, the tools run from there (relative RUNPATHs) and
#      create a table set;
#   4. host applications built against the unpacked root, through pkg-config and the CMake
#      package, run;
#   5. the demo, a Qt host application, built against the unpacked root and installed there,
#      runs its scripted tour in English and in German on new table sets made by the unpacked
#      wardmk2.
#
# Expects BUILD_DIR, CPACK, WORK, SOURCE (this folder), SOURCE_ROOT, COMPILER and CXX_COMPILER
# (the C and C++ compilers), SANITIZE, VERSION (the packages' version), LIBDIR, BINDIR,
# INCLUDEDIR, MANDIR (relative install directories), LINGO_NODE, WARDEN_NODE (symbol versions)
# and PACKAGE_<component> for the components lingo, warden, private, development and tools.
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/host_build.cmake)

file(REMOVE_RECURSE ${WORK})
set(packages_dir ${WORK}/packages)
set(root ${WORK}/root)
set(usr ${root}/usr)
file(MAKE_DIRECTORY ${packages_dir} ${root})

function(fail)
  list(JOIN ARGN "" text)
  message(FATAL_ERROR "packages: ${text}")
endfunction()

# 1. The packages and their dependencies on one another.
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${packages_dir}
                OUTPUT_VARIABLE cpack_output ERROR_VARIABLE cpack_output RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  fail("cpack failed:\n${cpack_output}")
endif()
set(components lingo warden private development tools)
set(depends_lingo private)
set(depends_warden lingo private)
set(depends_private)
set(depends_development lingo warden)
set(depends_tools private)
file(GLOB made RELATIVE ${packages_dir} ${packages_dir}/*.deb)
list(LENGTH made made_count)
list(LENGTH components component_count)
if(NOT made_count EQUAL component_count)
  fail("expected ${component_count} packages, cpack made: ${made}")
endif()
foreach(component IN LISTS components)
  set(package ${PACKAGE_${component}})
  file(GLOB deb ${packages_dir}/${package}_${VERSION}_*.deb)
  if(NOT deb)
    fail("no package ${package} of version ${VERSION} among ${made}")
  endif()
  set(deb_${component} ${deb})
  execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  foreach(needed IN LISTS depends_${component})
    string(FIND "${depends}" "${PACKAGE_${needed}} (= ${VERSION})" at)
    if(at EQUAL -1)
      fail("${package} does not depend on ${PACKAGE_${needed}} (= ${VERSION}): ${depends}")
    endif()
  endforeach()
endforeach()

# 2. Each file in one package, and the package it belongs to. A package's files are given by
# patterns over their paths below /usr; every one must match a pattern of its package, and
# every pattern of "required" must match a file of it.
set(lib ${LIBDIR})
set(doc share/doc)
set(owned_lingo "^${lib}/liblingo\\.so\\.[0-9.]+$" "^${doc}/${PACKAGE_lingo}/copyright$")
set(required_lingo "${lib}/liblingo.so.2")
set(owned_warden "^${lib}/libwarden\\.so\\.[0-9.]+$" "^${doc}/${PACKAGE_warden}/copyright$"
    "^share/warden/languages/(English|German|French)\\.(ini|irf)$")
set(required_warden "${lib}/libwarden.so.2" "share/warden/languages/English.ini"
    "share/warden/languages/German.ini" "share/warden/languages/French.ini"
    "share/warden/languages/English.irf" "share/warden/languages/German.irf"
    "share/warden/languages/French.irf")
set(owned_private "^${lib}/warden/[^/]+\\.so[.0-9]*$" "^${doc}/${PACKAGE_private}/copyright$")
set(required_private "${lib}/warden/libwarden-runtime.so.2" "${lib}/warden/libwarden-tables.so.2"
    "${lib}/warden/libwarden-qt.so.2")
set(owned_development "^${INCLUDEDIR}/warden/(lingo|warden)\\.h$" "^${lib}/lib(lingo|warden)\\.so$"
    "^${lib}/pkgconfig/(lingo|warden)\\.pc$" "^${lib}/cmake/Warden/[^/]+\\.cmake$"
    "^${doc}/${PACKAGE_development}/[^/]+$")
set(required_development "${INCLUDEDIR}/warden/lingo.h" "${INCLUDEDIR}/warden/warden.h"
    "${lib}/liblingo.so" "${lib}/libwarden.so" "${lib}/pkgconfig/lingo.pc"
    "${lib}/pkgconfig/warden.pc" "${lib}/cmake/Warden/WardenConfig.cmake"
    "${doc}/${PACKAGE_development}/api.md")
set(owned_tools "^${BINDIR}/[^/]+$" "^${MANDIR}/man1/[^/]+\\.1\\.gz$" "^${doc}/${PACKAGE_tools}/copyright$")
set(required_tools "${BINDIR}/wardmk2" "${BINDIR}/lingo-irf" "${MANDIR}/man1/wardmk2.1.gz"
    "${MANDIR}/man1/lingo-irf.1.gz")
set(all_packaged)
foreach(component IN LISTS components)
  execute_process(COMMAND dpkg-deb --fsys-tarfile ${deb_${component}}
                  COMMAND tar -t --exclude=*/ OUTPUT_VARIABLE listing
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listing "${listing}")
  set(files)
  foreach(entry IN LISTS listing)
    string(REGEX REPLACE "^\\./usr/" "" file "${entry}")
    if(NOT file STREQUAL "" AND NOT file MATCHES "/$")
      list(APPEND files ${file})
    endif()
  endforeach()
  foreach(file IN LISTS files)
    if(file IN_LIST all_packaged)
      fail("${file} lies in two packages (again in ${PACKAGE_${component}})")
    endif()
    set(belongs FALSE)
    foreach(pattern IN LISTS owned_${component})
      if(file MATCHES "${pattern}")
        set(belongs TRUE)
      endif()
    endforeach()
    if(NOT belongs)
      fail("${file} does not belong in ${PACKAGE_${component}}")
    endif()
  endforeach()
  foreach(file IN LISTS required_${component})
    if(NOT file IN_LIST files)
      fail("${PACKAGE_${component}} lacks ${file}")
    endif()
  endforeach()
  list(APPEND all_packaged ${files})
  execute_process(COMMAND dpkg -x ${deb_${component}} ${root} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Nothing that an install puts down is left out of the packages (the sample host application
# is installed for trying and never packaged).
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/stage
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK}/demo-stage
                        --component demo OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK}/stage ${WORK}/stage/*)
file(GLOB_RECURSE demo_files LIST_DIRECTORIES false RELATIVE ${WORK}/demo-stage
     ${WORK}/demo-stage/*)
foreach(file IN LISTS installed)
  if(NOT file IN_LIST all_packaged AND NOT file IN_LIST demo_files)
    fail("${file} is installed but in no package")
  endif()
endforeach()

# 3. The unpacked libraries and tools.
foreach(library lingo warden)
  string(TOUPPER ${library} upper)
  foreach(direction exports declarations)
    execute_process(COMMAND ${CMAKE_COMMAND} -DHEADER=${usr}/${INCLUDEDIR}/warden/${library}.h
                            -DLIBRARY=${usr}/${lib}/lib${library}.so.2 -DNODE=${${upper}_NODE}
                            -DCOMPILER=${COMPILER} -DDIRECTION=${direction}
                            -P ${SOURCE_ROOT}/tests/abi/symbols.cmake
                    WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE symbols ERROR_VARIABLE symbols
                    RESULT_VARIABLE agreed)
    if(NOT agreed EQUAL 0)
      fail("the unpacked lib${library}.so.2:\n${symbols}")
    endif()
  endforeach()
endforeach()

# The Qt module, which the runtime loads by its path, finds everything it needs from there.
execute_process(COMMAND ldd ${usr}/${lib}/warden/libwarden-qt.so.2 OUTPUT_VARIABLE needed
                COMMAND_ERROR_IS_FATAL ANY)
if(needed MATCHES "not found")
  fail("the unpacked Qt module lacks libraries:\n${needed}")
endif()

# The tools run with no display, no UI script and no help from the library path.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
unset(ENV{WARDEN_UI_SCRIPT})
unset(ENV{LD_LIBRARY_PATH})
foreach(tool wardmk2 lingo-irf)
  execute_process(COMMAND ${usr}/${BINDIR}/${tool} --version OUTPUT_VARIABLE said
                  ERROR_VARIABLE complaint RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT said MATCHES "^${tool} \\(Warden\\) ")
    fail("the unpacked ${tool} --version: status ${status}, said '${said}' ${complaint}")
  endif()
endforeach()
set(tables ${WORK}/tables)
file(MAKE_DIRECTORY ${tables})
file(WRITE ${tables}/Warden.Ini "[Warden]\npath=HERE\n")
set(ENV{WINDIR} ${tables})
execute_process(COMMAND ${usr}/${BINDIR}/wardmk2 WORKING_DIRECTORY ${tables}
                OUTPUT_VARIABLE said ERROR_VARIABLE complaint RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said MATCHES "created ${tables}/Wrdn" OR NOT EXISTS ${tables}/Wrdn)
  fail("the unpacked wardmk2: status ${status}, said '${said}' ${complaint}")
endif()

# 4. Host applications built against the unpacked root.
# run_host_against_root(<name> <CMake project> <program in its build> [<argument>...]):
# builds the project with find_package(Warden) in the root, runs the program in a directory of
# its own and expects status 0.
function(run_host_against_root name project program)
  set(build ${WORK}/hosts/${name})
  warden_build_with_cmake_package(${project} ${usr} ${build})
  file(MAKE_DIRECTORY ${WORK}/hosts/${name}-run)
  set(ENV{WINDIR} ${WORK}/hosts/${name}-run)
  execute_process(COMMAND ${build}/${program} ${ARGN} WORKING_DIRECTORY ${WORK}/hosts/${name}-run
                  OUTPUT_VARIABLE said ERROR_VARIABLE complaint RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${name} built against the packages: status ${status}\n${said}\n${complaint}")
  endif()
endfunction()

warden_build_with_pkg_config(${usr} ${lib} ${SOURCE}/consumer/consumer.c ${WORK}/hosts/pkgconfig)
execute_process(COMMAND ${WORK}/hosts/pkgconfig RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("the consumer built with pkg-config against the packages: status ${status}")
endif()
run_host_against_root(consumer ${SOURCE}/consumer consumer)

# 5. The demo, as a customer builds and installs his program beside the packaged libraries; its
# tour runs with the scripted backend (no display needed) on a table set of its own that the
# unpacked wardmk2 makes, in English and, from the packaged German language file, in German.
warden_build_demo(${SOURCE_ROOT}/demo ${usr} ${WORK}/hosts/demo ${CXX_COMPILER})
function(tour_in_language language region expect)
  set(run ${WORK}/hosts/demo-${language})
  file(MAKE_DIRECTORY ${run}/system)
  file(WRITE ${run}/system/WIN.INI "[Intl]\nsLanguage=${region}\n")
  set(ENV{WINDIR} ${run}/system)
  execute_process(COMMAND ${SOURCE_ROOT}/scripts/make-demo-tables ${run}/sales ${usr}
                  OUTPUT_VARIABLE said ERROR_VARIABLE complaint RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("make-demo-tables with the unpacked wardmk2: status ${status}\n${said}\n${complaint}")
  endif()
  warden_run_demo_tour(${usr} "packaged ${language}" ${run}/sales "${expect}" --language
                       ${language})
endfunction()
tour_in_language(English enu "No users exist")
tour_in_language(German deu "Anmeldung")

message("packages: built, unpacked and used")
