# Run by CTest: builds the Debian source and binary packages from the tree with scripts/packages
# (dpkg-buildpackage, then lintian and hardening-check on them) and checks them as a packager, a
# distribution's reviewer and a customer would:
#   1. the build refuses the placeholder maintainer; the packager's address is everywhere;
#   2. exactly the expected packages, each depending on its own at this exact version, every
#      lintian override with its reason beside it;
#   3. the symbols files: the packaged libraries match them, and a missing or re-versioned
#      export fails dpkg-gensymbols;
#   4. what apt would install with each library package (--no-install-recommends): no Qt, no
#      libpq;
#   5. installed with dpkg --root into a scratch root without the two module packages: the
#      exports, the versions, the .pc files, the CMake package, the manual pages and documents;
#      the C example built from its installed copy and run; a window without the Qt module takes
#      the no-display path and says which package is missing, and a table on PostgreSQL without
#      its module answers 90 naming its package;
#   6. with the module packages installed too: the modules find their libraries, the Qt example
#      with the login and the Users menu, built from its installed copy, adds the first user
#      through a UI script, and the C example logs him in and checks his rights; the demo, a Qt
#      host application, runs its tour in English and German against the root;
#   7. purged, the packages leave nothing behind.
#
# Expects SOURCE_ROOT (the tree), SOURCE (this folder), WORK (a scratch folder), COMPILER and
# CXX_COMPILER (the C and C++ compilers of the host programs).
cmake_minimum_required(VERSION 3.25)
include(${SOURCE}/host_build.cmake)
include(${SOURCE_ROOT}/tests/abi/declarations.cmake)

function(fail)
  list(JOIN ARGN "" text)
  message(FATAL_ERROR "packages: ${text}")
endfunction()

# run(<name> <expected status> <output variable> COMMAND ...): runs the command and fails unless
# it ends with the expected status; the variable gets what it printed on both streams.
function(run name expected out)
  cmake_parse_arguments(R "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY ${WORK})
  endif()
  execute_process(COMMAND ${R_COMMAND} WORKING_DIRECTORY ${R_WORKING_DIRECTORY}
                  OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
  if(NOT status STREQUAL "${expected}")
    fail("${name}: status ${status} where ${expected} was expected:\n${said}")
  endif()
  set(${out} "${said}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(maintainer "Warden Package Test <package-test@example.org>")
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH OUTPUT_VARIABLE multiarch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-parsechangelog -l ${SOURCE_ROOT}/debian/changelog -S Version
                OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(lib lib/${multiarch})
unset(ENV{DEBEMAIL})
unset(ENV{DEBFULLNAME})
unset(ENV{WARDEN_MAINTAINER})

# 1. No packages under the placeholder, neither through scripts/packages nor through debian/rules
# of a tree that still has it; then the packages, with the test's address.
run("scripts/packages without a maintainer" 2 said COMMAND ${SOURCE_ROOT}/scripts/packages
    ${WORK}/refused)
if(NOT said MATCHES "WARDEN_MAINTAINER")
  fail("scripts/packages without a maintainer does not say how to give one: ${said}")
endif()
set(ENV{WARDEN_MAINTAINER} "Somebody <warden@localhost>")
run("scripts/packages with a local address" 2 said COMMAND ${SOURCE_ROOT}/scripts/packages
    ${WORK}/refused)
file(MAKE_DIRECTORY ${WORK}/placeholder/debian)
foreach(file control changelog rules)
  file(COPY ${SOURCE_ROOT}/debian/${file} DESTINATION ${WORK}/placeholder/debian)
endforeach()
file(STRINGS ${WORK}/placeholder/debian/control placeholder REGEX "^Maintainer: ")
if(NOT placeholder MATCHES "maintainer-not-set\\.invalid")
  fail("debian/control does not hold the placeholder maintainer: ${placeholder}")
endif()
execute_process(COMMAND make -f debian/rules clean WORKING_DIRECTORY ${WORK}/placeholder
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
if(status EQUAL 0 OR NOT said MATCHES "placeholder")
  fail("debian/rules under the placeholder maintainer: status ${status}, said ${said}")
endif()

set(ENV{WARDEN_MAINTAINER} "${maintainer}")
set(packages_dir ${WORK}/packages)
string(TIMESTAMP started "%s")
run("scripts/packages" 0 built COMMAND ${SOURCE_ROOT}/scripts/packages ${packages_dir})
string(TIMESTAMP ended "%s")
math(EXPR seconds "${ended} - ${started}")
message("packages: built and checked by lintian and hardening-check in ${seconds} s")
unset(ENV{WARDEN_MAINTAINER})

# 2. The packages and their relations.
set(library_packages liblingo2 libwarden2 libwarden-private2 libwarden2-qt libwarden2-postgresql)
set(packages ${library_packages} libwarden-dev warden-tools warden-languages)
set(architecture_all warden-languages)
# The packages with programs or libraries come with a -dbgsym package.
set(without_binaries warden-languages libwarden-dev)
set(depends_liblingo2 "libwarden-private2 (= ${version})")
set(depends_libwarden2 "libwarden-private2 (= ${version})" "warden-languages (= ${version})"
    "liblingo2 (>= ${version})")
set(recommends_libwarden2 libwarden2-postgresql libwarden2-qt)
set(suggests_liblingo2 libwarden2-qt)
set(suggests_libwarden-dev pkgconf qt6-base-dev)
set(depends_libwarden2-qt "libwarden-private2 (= ${version})")
set(depends_libwarden2-postgresql "libwarden-private2 (= ${version})")
set(depends_libwarden-dev "liblingo2 (= ${version})" "libwarden2 (= ${version})")
set(depends_warden-tools "libwarden-private2 (= ${version})")
file(GLOB made RELATIVE ${packages_dir} ${packages_dir}/*.deb)
list(JOIN made " " made_text)
foreach(package IN LISTS packages)
  if(package IN_LIST architecture_all)
    set(deb ${packages_dir}/${package}_${version}_all.deb)
  else()
    file(GLOB deb ${packages_dir}/${package}_${version}_*.deb)
  endif()
  if(NOT package IN_LIST without_binaries)
    file(GLOB dbgsym ${packages_dir}/${package}-dbgsym_${version}_*.deb)
    if(NOT dbgsym)
      fail("no ${package}-dbgsym package among ${made_text}")
    endif()
  endif()
  if(NOT EXISTS "${deb}")
    fail("no package ${package} of version ${version} among ${made_text}")
  endif()
  set(deb_${package} ${deb})
  foreach(field Depends Recommends Suggests Maintainer)
    execute_process(COMMAND dpkg-deb -f ${deb} ${field} OUTPUT_VARIABLE ${field}
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  if(NOT Maintainer STREQUAL maintainer)
    fail("${package}'s Maintainer is '${Maintainer}'")
  endif()
  foreach(needed IN LISTS depends_${package})
    string(FIND "${Depends}" "${needed}" at)
    if(at EQUAL -1)
      fail("${package} does not depend on ${needed}: ${Depends}")
    endif()
  endforeach()
  foreach(kind recommends suggests)
    set(field ${Recommends})
    if(kind STREQUAL "suggests")
      set(field ${Suggests})
    endif()
    string(REPLACE ", " ";" field "${field}")
    if(NOT "${field}" STREQUAL "${${kind}_${package}}")
      fail("${package} ${kind} '${field}', not '${${kind}_${package}}'")
    endif()
  endforeach()
endforeach()
list(LENGTH made made_count)
list(LENGTH packages package_count)
list(LENGTH without_binaries without_count)
math(EXPR expected_count "2 * ${package_count} - ${without_count}")
if(NOT made_count EQUAL expected_count)
  fail("expected ${expected_count} packages (with the -dbgsym ones), made: ${made_text}")
endif()
file(GLOB dsc ${packages_dir}/warden_${version}.dsc)
if(NOT dsc)
  fail("no source package warden_${version}.dsc")
endif()
file(STRINGS ${dsc} dsc_maintainer REGEX "^Maintainer: ")
if(NOT dsc_maintainer STREQUAL "Maintainer: ${maintainer}")
  fail("the source package's ${dsc_maintainer}")
endif()
# An override says why, on the comment line above it.
file(GLOB overrides ${SOURCE_ROOT}/debian/*lintian-overrides ${SOURCE_ROOT}/debian/source/lintian-overrides)
foreach(override_file IN LISTS overrides)
  file(STRINGS ${override_file} lines)
  set(reason FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^# .")
      set(reason TRUE)
    elseif(NOT line STREQUAL "")
      if(NOT reason)
        fail("${override_file}: the override '${line}' has no reason above it")
      endif()
      set(reason FALSE)
    endif()
  endforeach()
endforeach()

# 3. The symbols files. The build checked them strictly (DPKG_GENSYMBOLS_CHECK_LEVEL 4), but
# dpkg-gensymbols forgives the loss of a symbol that first came with the version being built, as
# all of 2.0.0's did. So the check is made again as the next version's build makes it: the
# packaged libraries must match their symbols files exactly, and a symbols file that lists an
# export the library lacks, or lists it under another version node, must fail.
set(built_source ${packages_dir}/source/warden-${version})
foreach(package liblingo2 libwarden2)
  set(unpacked ${WORK}/symbols/${package})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND dpkg-deb -x ${deb_${package}} ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${SOURCE_ROOT}/debian/${package}.symbols symbols)
  string(REGEX MATCH "\n ([A-Z_0-9]+)@([A-Z_0-9]+) " first "${symbols}")
  set(export ${CMAKE_MATCH_1})
  set(node ${CMAKE_MATCH_2})
  string(REPLACE "\n ${export}@${node} " "\n ${export}@${node} ${version}\n GONE_${export}@${node} "
                 disappeared "${symbols}")
  string(REPLACE "\n ${export}@${node} " "\n ${export}@${node}_OTHER " moved "${symbols}")
  file(WRITE ${WORK}/symbols/${package}.as-is "${symbols}")
  file(WRITE ${WORK}/symbols/${package}.disappeared "${disappeared}")
  file(WRITE ${WORK}/symbols/${package}.moved "${moved}")
  foreach(variant as-is disappeared moved)
    set(expected 0)
    if(NOT variant STREQUAL "as-is")
      set(expected 1)
    endif()
    execute_process(COMMAND dpkg-gensymbols -c4 -p${package} -P${unpacked} -v${version}+next
                            -I${WORK}/symbols/${package}.${variant} -O${WORK}/symbols/${package}.out
                    WORKING_DIRECTORY ${built_source}
                    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
    if(expected EQUAL 0 AND NOT status EQUAL 0)
      fail("${package}'s library does not match debian/${package}.symbols:\n${said}")
    elseif(expected EQUAL 1 AND status EQUAL 0)
      fail("dpkg-gensymbols accepted ${package}'s symbols with ${export} ${variant}")
    endif()
  endforeach()
endforeach()

# 4. What each library package pulls in, installed with --no-install-recommends on a system
# that has nothing installed yet (an empty dpkg status), with the packages of this build it
# depends on. Neither Qt nor libpq may come, nor either module.
set(apt ${WORK}/apt)
file(MAKE_DIRECTORY ${apt}/cache/archives/partial)
file(WRITE ${apt}/status "")
# own_closure(<package> <out>): the package and the packages of this build it depends on.
function(own_closure package out)
  set(closure ${package})
  set(pending ${package})
  while(pending)
    list(POP_FRONT pending current)
    execute_process(COMMAND dpkg-deb -f ${deb_${current}} Depends Pre-Depends
                    OUTPUT_VARIABLE relations COMMAND_ERROR_IS_FATAL ANY)
    foreach(candidate IN LISTS packages)
      if(relations MATCHES "(^|[ ,:])${candidate} \\(" AND NOT candidate IN_LIST closure)
        list(APPEND closure ${candidate})
        list(APPEND pending ${candidate})
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()
set(expected_liblingo2 libicu72 libsqlite3-0 libstdc\\+\\+6)
set(expected_libwarden2 libsodium23 libicu72 libsqlite3-0)
foreach(package liblingo2 libwarden2)
  own_closure(${package} closure)
  set(files)
  foreach(member IN LISTS closure)
    list(APPEND files ${deb_${member}})
  endforeach()
  run("apt-get --simulate for ${package}" 0 simulated COMMAND apt-get
      -o Dir::State::status=${apt}/status -o Dir::Cache=${apt}/cache -o Debug::NoLocking=1
      install --simulate --no-install-recommends ${files})
  string(REGEX MATCHALL "\nInst [^ ]+" installs "\n${simulated}")
  string(REPLACE "\nInst " "" installs "${installs}")
  foreach(pulled IN LISTS installs)
    if(pulled MATCHES "^libqt|^qt6|^libpq|^libwarden2-(qt|postgresql)$")
      fail("${package} --no-install-recommends pulls in ${pulled}:\n${simulated}")
    endif()
  endforeach()
  foreach(needed IN LISTS expected_${package} closure)
    if(NOT installs MATCHES "(^|;)${needed}(;|$)")
      fail("apt would not install ${needed} with ${package}: ${installs}")
    endif()
  endforeach()
  message("packages: ${package} --no-install-recommends brings ${installs}")
endforeach()

# 5. Installed into a scratch root, for now without the module packages.
set(root ${WORK}/root)
set(usr ${root}/usr)
file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates
     ${root}/var/lib/dpkg/triggers)
file(WRITE ${root}/var/lib/dpkg/status "")
file(WRITE ${root}/var/lib/dpkg/available "")
# The root holds only these packages: the system's own libraries are the host's.
set(dpkg dpkg --root=${root} --log=/dev/null --force-depends)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  list(APPEND dpkg --force-not-root)
endif()
set(without_modules liblingo2 libwarden2 libwarden-private2 warden-languages libwarden-dev
    warden-tools)
set(files)
foreach(package IN LISTS without_modules)
  list(APPEND files ${deb_${package}})
endforeach()
run("dpkg --root -i" 0 said COMMAND ${dpkg} -i ${files})
run("dpkg --root -l" 0 listing COMMAND dpkg --root=${root} -l)
foreach(package IN LISTS without_modules)
  if(NOT listing MATCHES "\nii  ${package}[: ]")
    fail("${package} is not installed in the root:\n${listing}")
  endif()
endforeach()

# The installed libraries export what their headers declare, and nothing else.
foreach(library lingo warden)
  string(TOUPPER ${library} upper)
  foreach(direction exports declarations)
    run("the installed lib${library}.so.2 and its header (${direction})" 0 said
        COMMAND ${CMAKE_COMMAND} -DHEADER=${usr}/include/warden/${library}.h
                -DLIBRARY=${usr}/lib/${multiarch}/lib${library}.so.2 -DNODE=${upper}_2
                -DCOMPILER=${COMPILER} -DDIRECTION=${direction}
                -P ${SOURCE_ROOT}/tests/abi/symbols.cmake)
  endforeach()
endforeach()

# The versions the headers name are the packages'.
foreach(header lingo warden)
  string(TOUPPER ${header} upper)
  file(STRINGS ${usr}/include/warden/${header}.h line REGEX "^#define ${upper}_VERSION_STRING ")
  if(NOT line STREQUAL "#define ${upper}_VERSION_STRING \"${version}\"")
    fail("${header}.h says '${line}', the packages are ${version}")
  endif()
endforeach()

# The .pc files name the packaged prefix and give no flag for the compiler's own directories.
foreach(pc lingo warden)
  file(READ ${usr}/${lib}/pkgconfig/${pc}.pc contents)
  if(NOT contents MATCHES "\nprefix=/usr\n" OR contents MATCHES "pcfiledir"
     OR contents MATCHES "-L" OR NOT contents MATCHES "\nVersion: ${version}\n")
    fail("${pc}.pc does not name /usr alone at version ${version}:\n${contents}")
  endif()
endforeach()
set(ENV{PKG_CONFIG_LIBDIR} ${usr}/${lib}/pkgconfig)
run("pkg-config warden" 0 flags COMMAND pkg-config --cflags --libs warden)
string(STRIP "${flags}" flags)
if(NOT flags STREQUAL "-I/usr/include/warden -lwarden -llingo")
  fail("pkg-config --cflags --libs warden gives '${flags}'")
endif()

# The documents, the examples, the security policy with the packager's address. A document
# over 4 kB is compressed (Debian policy 12.3), so either name counts.
set(doc ${usr}/share/doc/libwarden-dev)
foreach(document api.md ui-script.md windows.md architecture.md security.md encodings.md audit.md
                 CHANGELOG.md
                 SECURITY.md copyright changelog examples/README.md
                 examples/login-check/login-check.c examples/login-check/Makefile
                 examples/users-menu/main.cpp examples/users-menu/CMakeLists.txt)
  if(NOT EXISTS ${doc}/${document} AND NOT EXISTS ${doc}/${document}.gz)
    fail("libwarden-dev lacks /usr/share/doc/libwarden-dev/${document}")
  endif()
endforeach()
file(READ ${doc}/SECURITY.md policy)
string(FIND "${policy}" "${maintainer}" at)
if(at EQUAL -1)
  fail("the installed SECURITY.md does not name ${maintainer}")
endif()

# Every export has a manual page in 3warden, which man shows without a warning; so do the
# tools' pages.
unset(ENV{MANPATH})
set(ENV{MANWIDTH} 80)
set(ENV{LC_ALL} C.UTF-8)
set(pages)
foreach(header lingo warden)
  warden_header_declarations(${usr}/include/warden/${header}.h ${COMPILER})
  foreach(export IN LISTS declared_functions declared_data)
    list(APPEND pages ${usr}/share/man/man3/${export}.3warden.gz)
  endforeach()
endforeach()
list(APPEND pages ${usr}/share/man/man1/wardmk2.1.gz ${usr}/share/man/man1/lingo-irf.1.gz)
file(GLOB installed_pages ${usr}/share/man/man3/* ${usr}/share/man/man1/*)
foreach(page IN LISTS pages)
  if(NOT EXISTS ${page})
    fail("no manual page ${page}")
  endif()
  execute_process(COMMAND man --warnings -E UTF-8 -l -Tutf8 -Z ${page}
                  OUTPUT_QUIET ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    fail("man --warnings on ${page}: status ${status}\n${warnings}")
  endif()
  list(REMOVE_ITEM installed_pages ${page})
endforeach()
if(installed_pages)
  fail("manual pages of no export: ${installed_pages}")
endif()
run("man 3warden GETTEXT" 0 shown COMMAND man -M ${usr}/share/man 3warden GETTEXT)
if(NOT shown MATCHES "GETTEXT\\(3warden\\)" OR NOT shown MATCHES "#include <lingo.h>")
  fail("man 3warden GETTEXT shows:\n${shown}")
endif()
unset(ENV{LC_ALL})

# The CMake package takes the two components, and no other.
# find_warden(<name> <components> <expect found>)
function(find_warden name components expected)
  set(project ${WORK}/find-${name})
  file(WRITE ${project}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\nproject(Find${name} LANGUAGES C)\n"
       "find_package(Warden 2 COMPONENTS ${components})\n"
       "if(Warden_FOUND)\n  message(\"found: yes\")\nelse()\n  message(\"found: no\")\nendif()\n")
  run("find_package(Warden COMPONENTS ${components})" 0 said
      COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build -DCMAKE_PREFIX_PATH=${usr})
  if(NOT said MATCHES "found: ${expected}")
    fail("find_package(Warden COMPONENTS ${components}): ${said}")
  endif()
endfunction()
find_warden(both "lingo warden" yes)
find_warden(other "lingo nonesuch" no)

# The tools, the table set and the examples' directory. The programs run from the root: the
# libraries find one another through their RUNPATHs, the examples find the public libraries
# through the library path.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
unset(ENV{WARDEN_UI_SCRIPT})
unset(ENV{WARDEN_UI_RECORD})
unset(ENV{LD_LIBRARY_PATH})
foreach(tool wardmk2 lingo-irf)
  run("the installed ${tool} --version" 0 said COMMAND ${usr}/bin/${tool} --version)
  if(NOT said MATCHES "^${tool} \\(Warden\\) ")
    fail("the installed ${tool} --version said '${said}'")
  endif()
endforeach()
# new_application(<directory> <path>): a host application's directory whose Warden.Ini names
# the table set <path> and the installed English language file (copied beside it: the name
# liblingo keeps is 64 characters at most).
function(new_application directory path)
  file(MAKE_DIRECTORY ${directory}/system ${directory}/languages)
  file(GLOB languages ${usr}/share/warden/languages/*.ini)
  file(COPY ${languages} DESTINATION ${directory}/languages)
  file(WRITE ${directory}/Warden.Ini "[Warden]\npath=${path}\n"
             "LanguageFile=languages/English.ini\nLanguagePath=languages/\n")
endfunction()
set(application ${WORK}/application)
new_application(${application} HERE)
set(ENV{WINDIR} ${application}/system)
run("the installed wardmk2" 0 said COMMAND ${usr}/bin/wardmk2 WORKING_DIRECTORY ${application})
if(NOT EXISTS ${application}/Wrdn)
  fail("the installed wardmk2 made no table set: ${said}")
endif()

# The C example, as a customer builds it: its installed folder copied, make with pkg-config.
set(examples ${WORK}/examples)
file(COPY ${doc}/examples/ DESTINATION ${examples})
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
run("make login-check" 0 said WORKING_DIRECTORY ${examples}/login-check
    COMMAND make CC=${COMPILER}
            "LDFLAGS=-L${usr}/${lib} -Wl,-rpath-link,${usr}/${lib}/warden")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
unset(ENV{PKG_CONFIG_LIBDIR})
set(login_check ${examples}/login-check/login-check)
set(ENV{LD_LIBRARY_PATH} ${usr}/${lib})

# Without the Qt module, a program that would show a window on a display says which package it
# lacks and goes on as without a display: the first login on an empty area asks (answered
# without a terminal) to add a user, whose form ends at once, so the login fails.
set(ENV{DISPLAY} :97)
execute_process(COMMAND ${login_check} SALES anna anna ORDERS WORKING_DIRECTORY ${application}
                INPUT_FILE /dev/null OUTPUT_VARIABLE said ERROR_VARIABLE complaint
                RESULT_VARIABLE status)
unset(ENV{DISPLAY})
if(NOT status EQUAL 2 OR NOT complaint MATCHES "windows cannot be shown \\(install libwarden2-qt\\)"
   OR NOT complaint MATCHES "no display")
  fail("login-check without the Qt module: status ${status}\n${said}\n${complaint}")
endif()

# Without the PostgreSQL module, a table on PostgreSQL answers 90, naming the package; the
# driver is reached through its C++ interface, as the libraries reach it.
set(engine_check ${WORK}/missing-engine)
run("building missing_engine.cpp" 0 said
    COMMAND ${CXX_COMPILER} -std=c++20 -I${SOURCE_ROOT} -I${usr}/include/warden
            ${SOURCE}/missing_engine.cpp
            ${usr}/${lib}/warden/libwarden-tables.so.2 -Wl,-rpath,${usr}/${lib}/warden
            -o ${engine_check})
run("a table on PostgreSQL without the engine" 0 said
    COMMAND ${engine_check} "postgresql:///sales?host=${WORK}/no-server/Wrdn\\!ope"
            libwarden2-postgresql)
message("packages: without the PostgreSQL module: ${said}")

# 6. The modules, and the Qt example that needs them.
run("dpkg --root -i the modules" 0 said
    COMMAND ${dpkg} -i ${deb_libwarden2-qt} ${deb_libwarden2-postgresql})
foreach(module qt postgresql)
  run("ldd libwarden-${module}.so.2" 0 needed
      COMMAND ldd ${usr}/${lib}/warden/libwarden-${module}.so.2)
  if(needed MATCHES "not found")
    fail("the installed ${module} module lacks libraries:\n${needed}")
  endif()
endforeach()
run("a table on PostgreSQL with the engine but no server" 1 said
    COMMAND ${engine_check} "postgresql:///sales?host=${WORK}/no-server/Wrdn\\!ope"
            libwarden2-postgresql)

warden_build_with_cmake_package(${examples}/users-menu ${usr} ${examples}/users-menu/build)
file(WRITE ${WORK}/first-user.script
     "# The first login on the empty area adds Anna, the supervisor; the Users menu lists her.\n"
     "answer Yes \"No users exist\"\n"
     "type ?FirstName Anna\ntype ?Surname Smith\ntype ?Login anna\npress ?Ok\n"
     "type ?Login anna\ntype ?Password anna\npress ?Ok\n"
     "expect ?List rows 1\nexpect ?List cell 1 3 anna\npress ?Close\n")
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{WARDEN_UI_SCRIPT} ${WORK}/first-user.script)
set(ENV{WARDEN_UI_RECORD} ${WORK}/first-user.record)
run("users-menu --users" 0 said COMMAND ${examples}/users-menu/build/users-menu --users
    WORKING_DIRECTORY ${application})
unset(ENV{WARDEN_UI_SCRIPT})
unset(ENV{WARDEN_UI_RECORD})
unset(ENV{QT_QPA_PLATFORM})
file(READ ${WORK}/first-user.record record)
if(NOT record MATCHES "WD_OPERATORBROWSE")
  fail("users-menu --users showed no user list:\n${record}")
endif()

# login-check logs the new supervisor in and grants him everything; a wrong password is refused.
run("login-check with the right password" 0 said
    COMMAND ${login_check} SALES anna anna ORDERS WORKING_DIRECTORY ${application})
if(NOT said MATCHES "anna .*may use ORDERS")
  fail("login-check SALES anna anna ORDERS said: ${said}")
endif()
run("login-check with a wrong password" 2 said
    COMMAND ${login_check} SALES anna wrong ORDERS WORKING_DIRECTORY ${application})
unset(ENV{LD_LIBRARY_PATH})

# The demo, as a customer builds and installs his program beside the packaged libraries; its
# tour runs with the scripted backend on table sets of its own made by the installed wardmk2, in
# English and, from the packaged German language file, in German.
warden_build_demo(${SOURCE_ROOT}/demo ${usr} ${WORK}/hosts/demo ${CXX_COMPILER})
function(tour_in_language language region expect)
  set(run ${WORK}/hosts/demo-${language})
  file(MAKE_DIRECTORY ${run}/system)
  file(WRITE ${run}/system/WIN.INI "[Intl]\nsLanguage=${region}\n")
  set(ENV{WINDIR} ${run}/system)
  run("make-demo-tables with the installed wardmk2" 0 said
      COMMAND ${SOURCE_ROOT}/scripts/make-demo-tables ${run}/sales ${usr})
  warden_run_demo_tour(${usr} "packaged ${language}" ${run}/sales "${expect}" --language
                       ${language})
endfunction()
tour_in_language(English enu "No users exist")
tour_in_language(German deu "Anmeldung")

# 7. Purged, the packages leave nothing but the demo's own files.
run("dpkg --root --purge" 0 said COMMAND ${dpkg} --purge ${packages})
file(STRINGS ${WORK}/hosts/demo/install_manifest.txt demo_files)
file(GLOB_RECURSE left LIST_DIRECTORIES false ${usr}/*)
list(REMOVE_ITEM left ${demo_files})
if(left)
  fail("purged, the packages left ${left}")
endif()

message("packages: built, checked, installed and used")
