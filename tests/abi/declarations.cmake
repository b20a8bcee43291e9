# What a public header declares, for the tests that compare it with a library or a document:
# the functions from the compiler's own list of the header's prototypes (GCC's -aux-info), the
# data items from the header's "extern <type> NAME[<size>];" lines.

# Sets declared_functions, declared_data and size_of_<data item> in the caller's scope; a
# header that does not compile as C, or declares no function, is fatal.
function(warden_header_declarations header compiler)
  string(RANDOM LENGTH 8 scratch)
  set(aux ${CMAKE_CURRENT_BINARY_DIR}/declarations-${scratch}.aux)
  execute_process(COMMAND ${compiler} -fsyntax-only -aux-info ${aux} -x c ${header}
                  RESULT_VARIABLE compiled ERROR_VARIABLE compiler_errors)
  if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "declarations: ${header} does not compile as C:\n${compiler_errors}")
  endif()
  file(STRINGS ${aux} prototypes)
  file(REMOVE ${aux})
  set(functions)
  foreach(line IN LISTS prototypes)
    if(line MATCHES "^/\\* ([^:]+):[0-9]+:[A-Z]+ \\*/ .*[ *]([A-Za-z_][A-Za-z0-9_]*) \\(")
      if(CMAKE_MATCH_1 STREQUAL header)
        list(APPEND functions ${CMAKE_MATCH_2})
      endif()
    endif()
  endforeach()
  if(NOT functions)
    message(FATAL_ERROR "declarations: the compiler found no prototype in ${header}")
  endif()
  file(STRINGS ${header} data_lines REGEX "^extern [^\"(]*\\[[0-9]+\\];")
  set(data)
  foreach(line IN LISTS data_lines)
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\[([0-9]+)\\];" found "${line}")
    list(APPEND data ${CMAKE_MATCH_1})
    set(size_of_${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
  endforeach()
  set(declared_functions ${functions} PARENT_SCOPE)
  set(declared_data ${data} PARENT_SCOPE)
endfunction()
