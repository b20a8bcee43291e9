# WARDEN_SNAPSHOT_DIR that does not exist: the window's picture is saved all the same, in the
# directory made for it; one that cannot be made is said on standard error, once.
#   cmake -DGALLERY=<warden-gallery> -DWORK=<scratch folder> -P snapshot_directory.cmake
file(REMOVE_RECURSE ${WORK})
set(ENV{QT_QPA_PLATFORM} offscreen)
unset(ENV{WARDEN_OFFSCREEN_DRIVEN})

set(ENV{WARDEN_SNAPSHOT_DIR} ${WORK}/not/there/yet)
execute_process(COMMAND ${GALLERY} --close-at-once RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB pictures ${WORK}/not/there/yet/*.png)
if(NOT status EQUAL 0 OR NOT pictures)
  message(FATAL_ERROR "no picture in a snapshot directory that had to be made (status "
                      "${status}):\n${out}${err}")
endif()

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/a-file "not a directory\n")
set(ENV{WARDEN_SNAPSHOT_DIR} ${WORK}/a-file/below)
execute_process(COMMAND ${GALLERY} --close-at-once RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT err MATCHES "no snapshot of the windows can be saved in ${WORK}/a-file/below")
  message(FATAL_ERROR "nothing said of a snapshot directory that cannot be made:\n${err}")
endif()
string(REGEX MATCHALL "no snapshot of the windows" said "${err}")
list(LENGTH said times)
if(NOT times EQUAL 1)
  message(FATAL_ERROR "said ${times} times, not once:\n${err}")
endif()
message("snapshot directories: made, or said")
