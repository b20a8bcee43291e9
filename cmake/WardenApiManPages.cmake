# Makes one manual page in section 3warden for each export of a public header, from its part of
# the API reference (docs/api.md): the part under the heading "### `NAME`", up to the next
# heading of that level or above. Each page is written as Markdown (NAME, LIBRARY, SYNOPSIS,
# DESCRIPTION, SEE ALSO) and turned into roff by pandoc, then compressed as Debian installs it.
#
#   cmake -DDOCUMENT=<api.md> -DNAMES=<export;...> -DHEADER=<lingo.h> -DLIBRARY=<lingo>
#         -DVERSION=<x.y.z> -DPANDOC=<pandoc> -DGZIP=<gzip> -DOUTPUT=<folder> -DSTAMP=<file>
#         -P WardenApiManPages.cmake
#
# Fails when an export has no part of its own in the reference, so every export gets a page.
cmake_minimum_required(VERSION 3.25)
foreach(required DOCUMENT NAMES HEADER LIBRARY VERSION PANDOC GZIP OUTPUT STAMP)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "api man pages: ${required} not given")
  endif()
endforeach()

file(READ ${DOCUMENT} reference)

# part_of(<name> <out>): the text under "### `<name>`", up to the next heading of that level or
# above. The text is cut with string(FIND) alone: it is never split into a CMake list, whose
# separators (";" and brackets) the C in it is full of.
function(part_of name out)
  set(heading "\n### `${name}`\n")
  string(FIND "${reference}" "${heading}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "api man pages: ${DOCUMENT} has no part \"### `${name}`\"")
  endif()
  string(LENGTH "${heading}" heading_length)
  math(EXPR at "${at} + ${heading_length}")
  string(SUBSTRING "${reference}" ${at} -1 rest)
  string(REGEX MATCH "\n##+ " next "${rest}")
  if(next)
    string(FIND "${rest}" "${next}" end)
    string(SUBSTRING "${rest}" 0 ${end} rest)
  endif()
  set(${out} "${rest}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${OUTPUT})
set(made)
foreach(name IN LISTS NAMES)
  part_of(${name} part)
  # The part starts with the declaration in a C block; the first paragraph after it says what
  # the export does, and its first sentence becomes the page's one-line summary.
  string(FIND "${part}" "```c\n" open)
  string(FIND "${part}" "\n```\n" close)
  if(open EQUAL -1 OR close LESS open)
    message(FATAL_ERROR "api man pages: the part of ${name} does not start with its declaration")
  endif()
  math(EXPR first "${open} + 5")
  math(EXPR length "${close} + 1 - ${first}")
  string(SUBSTRING "${part}" ${first} ${length} synopsis)
  math(EXPR after "${close} + 5")
  string(SUBSTRING "${part}" ${after} -1 description)
  string(STRIP "${description}" description)
  # Links point into the reference; on a page their text stands alone.
  string(REGEX REPLACE "\\[([^]]*)\\]\\(#[^)]*\\)" "\\1" description "${description}")
  string(FIND "${description}" "\n\n" paragraph_end)
  string(SUBSTRING "${description}" 0 ${paragraph_end} summary)
  string(REPLACE "\n" " " summary "${summary}")
  string(REGEX REPLACE "\\.( .*)?$" "." summary "${summary}")
  string(REPLACE "`" "" summary "${summary}")
  if(summary STREQUAL "")
    message(FATAL_ERROR "api man pages: the part of ${name} says nothing after its declaration")
  endif()

  set(markdown "# NAME\n\n${name} - ${summary}\n\n")
  string(APPEND markdown "# LIBRARY\n\n")
  string(APPEND markdown "lib${LIBRARY}.so (*-l${LIBRARY}*; **pkg-config --cflags --libs ${LIBRARY}**)\n\n")
  string(APPEND markdown "# SYNOPSIS\n\n```c\n#include <${HEADER}>\n\n${synopsis}```\n\n")
  string(APPEND markdown "# DESCRIPTION\n\n${description}\n\n")
  string(APPEND markdown "# SEE ALSO\n\nThe whole reference of both libraries, with the ")
  string(APPEND markdown "conventions every export follows: */usr/share/doc/libwarden-dev/api.md.gz*.\n")
  set(source ${OUTPUT}/${name}.md)
  set(page ${OUTPUT}/${name}.3warden)
  file(WRITE ${source} "${markdown}")
  execute_process(COMMAND ${PANDOC} --standalone --from markdown-smart-tex_math_dollars --to man
                          --metadata title=${name} --metadata section=3warden
                          --metadata "footer=Warden ${VERSION}" --metadata "header=Warden API"
                          --output ${page} ${source}
                  RESULT_VARIABLE converted ERROR_VARIABLE complaint)
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "api man pages: pandoc failed on ${name}: ${complaint}")
  endif()
  execute_process(COMMAND ${GZIP} -9 -n -f ${page} RESULT_VARIABLE compressed)
  if(NOT compressed EQUAL 0)
    message(FATAL_ERROR "api man pages: gzip failed on ${page}")
  endif()
  file(REMOVE ${source})
  list(APPEND made ${name}.3warden.gz)
endforeach()
list(JOIN made "\n" made)
file(WRITE ${STAMP} "${made}\n")
