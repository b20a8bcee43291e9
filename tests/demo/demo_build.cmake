# Run by CTest: installs the build into PREFIX, builds demo/ against PREFIX alone, runs its
# tests, installs it into PREFIX too, and runs its shipped tour as scripts/main does without a
# display: on a new table set (the first-user questions), again on the same table set (the
# login at once), and on new ones in German, French and Spanish, each of which must show nothing
# in English that the English run showed in its place but names and codes.
include(${CMAKE_CURRENT_LIST_DIR}/../install/host_build.cmake)

file(REMOVE_RECURSE ${PREFIX} ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
warden_build_demo(${DEMO_SOURCE} ${PREFIX} ${DEMO_BUILD} ${COMPILER} -DWARDEN_DEMO_TESTS=ON)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${DEMO_BUILD} --output-on-failure
                COMMAND_ERROR_IS_FATAL ANY)

# No display, no script of the caller's: the tour supplies its own.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{WARDEN_UI_SCRIPT})
unset(ENV{QT_QPA_PLATFORM})
file(MAKE_DIRECTORY ${WORK}/system)
set(ENV{WINDIR} ${WORK}/system)
execute_process(COMMAND ${MAKE_DEMO_TABLES} ${WORK}/sales ${PREFIX} OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
set(ENV{WARDEN_UI_RECORD} ${WORK}/English.record)
warden_run_demo_tour(${PREFIX} first ${WORK}/sales "No users exist")
unset(ENV{WARDEN_UI_RECORD})
set(ENV{WARDEN_UI_RECORD} ${WORK}/English-again.record)
warden_run_demo_tour(${PREFIX} second ${WORK}/sales "User Login")
unset(ENV{WARDEN_UI_RECORD})
if(tour_output MATCHES "No users exist")
  message(FATAL_ERROR "demo: the second run asked the first-user questions:\n${tour_output}")
endif()

# A tour whose UI step does not fit ends with the runtime's status 3 and leaves nothing of its
# own behind in the temporary directory (its script and record).
file(MAKE_DIRECTORY ${WORK}/tmp)
file(WRITE ${WORK}/misfit.script
     "type ?Login anna\ntype ?Password orders26\npress ?Ok\ndemo lock\ntype ?NoSuchControl x\n")
set(ENV{TMPDIR} ${WORK}/tmp)
execute_process(COMMAND ${PREFIX}/bin/warden-demo --tour ${WORK}/misfit.script ${WORK}/sales
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
unset(ENV{TMPDIR})
file(GLOB left ${WORK}/tmp/warden-tour-*)
if(NOT status EQUAL 3 OR NOT err MATCHES "NoSuchControl" OR left)
  message(FATAL_ERROR "demo: the misfit tour ended with ${status}, leaving '${left}':\n${out}\n${err}")
endif()

# check_in_english(<run>): the record of <run> shows nothing in English that the English run of
# the same tour showed in its place, but names and codes.
function(check_in_english run english)
  execute_process(COMMAND ${DEMO_BUILD}/demo_language_check ${WORK}/${english}.record
                          ${WORK}/${run}.record ${DEMO_SOURCE}/tests/names_and_codes.txt
                  OUTPUT_VARIABLE checked RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "demo: the ${run} run shows English texts:\n${checked}")
  endif()
endfunction()

# German, French and Spanish: the language chosen with --language (the demo makes the regional settings
# that the button captions follow itself), and remembered: the next start, without --language,
# shows it again.
foreach(language German French Spanish)
  execute_process(COMMAND ${MAKE_DEMO_TABLES} ${WORK}/${language} ${PREFIX} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{WARDEN_UI_RECORD} ${WORK}/${language}.record)
  warden_run_demo_tour(${PREFIX} ${language} ${WORK}/${language} "The tour ran through"
                       --language ${language})
  set(ENV{WARDEN_UI_RECORD} ${WORK}/${language}-again.record)
  warden_run_demo_tour(${PREFIX} "${language} again" ${WORK}/${language} "The tour ran through")
  unset(ENV{WARDEN_UI_RECORD})
  check_in_english(${language} English)
  check_in_english(${language}-again English-again)
endforeach()
message("demo: built against the installed prefix and tested, and the tours ran through")
