# Makes an SQL file into a C++ string literal that a source file includes: embed_sql.cmake
# -DSOURCE=<file.sql> -DOUTPUT=<file.inc>. The output is rewritten only when it changes.
file(READ ${SOURCE} sql)
set(literal "R\"warden_sql(${sql})warden_sql\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT "${previous}" STREQUAL "${literal}")
  file(WRITE ${OUTPUT} "${literal}")
endif()
