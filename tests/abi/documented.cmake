# Checks that a reference document describes every export a public header declares: each
# function and data item has a heading of its own, "### `NAME`".
#   cmake -DHEADER=<header> -DDOCUMENT=<docs/api.md> -DCOMPILER=<gcc> -P documented.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/declarations.cmake)
warden_header_declarations(${HEADER} ${COMPILER})
file(STRINGS ${DOCUMENT} headings REGEX "^### `[A-Za-z_][A-Za-z0-9_]*`")
set(missing)
foreach(name IN LISTS declared_functions declared_data)
  if(NOT "### `${name}`" IN_LIST headings)
    list(APPEND missing ${name})
  endif()
endforeach()
get_filename_component(document_name ${DOCUMENT} NAME)
if(missing)
  list(JOIN missing ", " text)
  message(FATAL_ERROR "documented: ${document_name} has no heading \"### `NAME`\" for: ${text}")
endif()
message("documented: ${document_name} describes every export of ${HEADER}")
