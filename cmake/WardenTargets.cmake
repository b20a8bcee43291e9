# Compiler settings shared by every target, and the helpers that declare libraries, programs
# and tests the same way everywhere.

# -Wnull-dereference is left out: at -O2 GCC 12 reports it inside Qt's own inline headers.
set(WARDEN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
                    -Wcast-align -Wunused -Woverloaded-virtual
                    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough -Werror)
set(WARDEN_C_WARNINGS -Wall -Wextra -Wpedantic -Werror)

if(WARDEN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The build tree keeps the shared libraries as they are installed: the public ones in lib/, the
# private ones (and whatever they load) in lib/warden/.
set(WARDEN_PUBLIC_BUILD_DIR ${PROJECT_BINARY_DIR}/lib)
set(WARDEN_PRIVATE_BUILD_DIR ${PROJECT_BINARY_DIR}/lib/warden)

# Every shared object must resolve all of its symbols at link time.
add_link_options(LINKER:--no-undefined)

function(warden_compile_options target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${WARDEN_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:${WARDEN_C_WARNINGS}>)
endfunction()

# warden_header_exports(<header> <out-var>)
# The names that a public header declares: every function prototype and every extern data item
# that starts a line (as the headers are written: the return type, then the upper-case name
# and its opening parenthesis or bracket).
function(warden_header_exports header out)
  file(STRINGS ${header} lines REGEX "^(extern )?[a-z][a-z0-9_ ]*[ *]+[A-Z][A-Z0-9_]*[([]")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[A-Z][A-Z0-9_]*[([]" name "${line}")
    string(REGEX REPLACE "[([]$" "" name "${name}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# warden_export_only(<target> HEADER <header> NODE <version node>)
# Gives a public library a linker version script made from its header: the declared names are
# exported under the version node, everything else (C++ template instances of the core
# included) stays local. A change of the header reconfigures, so a new prototype is exported
# with nothing else to edit.
function(warden_export_only target)
  cmake_parse_arguments(E "" "HEADER;NODE" "" ${ARGN})
  warden_header_exports(${E_HEADER} names)
  list(JOIN names ";\n    " globals)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT
    "/* Made from ${E_HEADER}: the exports of ${target}. */\n${E_NODE} {\n  global:\n    ${globals};\n  local:\n    *;\n};\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${E_HEADER})
  target_link_options(${target} PRIVATE LINKER:--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# warden_shared_library(<target> OUTPUT <name> SOURCES ... [PLATFORM]
#                       [HEADER <public header> NODE <version node>]
#                       [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A versioned shared library (SONAME lib<name>.so.<major>). A PLATFORM library (runtime/,
# tables/) exports its whole C++ API and is built into lib/warden/ of the build tree, as it is
# installed into <libdir>/warden/; a public library exports only what its HEADER declares and
# is built into lib/.
function(warden_shared_library target)
  cmake_parse_arguments(L "PLATFORM" "OUTPUT;HEADER;NODE" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS"
                        ${ARGN})
  add_library(${target} SHARED ${L_SOURCES})
  if(L_PLATFORM)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default
                                               VISIBILITY_INLINES_HIDDEN OFF
                                               LIBRARY_OUTPUT_DIRECTORY ${WARDEN_PRIVATE_BUILD_DIR})
  endif()
  if(L_HEADER)
    warden_export_only(${target} HEADER ${L_HEADER} NODE ${L_NODE})
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${WARDEN_PUBLIC_BUILD_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${L_OUTPUT}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/warden>)
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  warden_compile_options(${target})
endfunction()

# warden_program(<target> SOURCES ... [LIBS ...])
function(warden_program target)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${P_SOURCES})
  target_link_libraries(${target} PRIVATE ${P_LIBS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  warden_compile_options(${target})
endfunction()

# warden_core_library(<target> SOURCES ... [PUBLIC_LIBS ...])
# The C++ core of a public library: linked into the shared library behind its C shim, and
# linked directly by the tests.
function(warden_core_library target)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS})
  warden_compile_options(${target})
endfunction()
