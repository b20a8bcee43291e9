# Building a host application against an installed Warden (a prefix from cmake --install, or a
# root that the Debian packages were unpacked into), the two ways a customer would. Included by
# the install and package tests; every failure is fatal.
#
# Expects COMPILER (the C compiler) and SANITIZE (the libraries were built with the sanitizers,
# so the host must be too: the address sanitizer's runtime has to come first).

# Compiles and links the C file `source` to `output` with the flags that pkg-config gives for
# warden from <prefix>/<libdir>/pkgconfig; the program finds the libraries through an rpath.
function(warden_build_with_pkg_config prefix libdir source output)
  set(sanitizer_flags)
  if(SANITIZE)
    set(sanitizer_flags -fsanitize=address,undefined)
  endif()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${libdir}/pkgconfig)
  execute_process(COMMAND pkg-config --cflags --libs warden OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  get_filename_component(directory ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${directory})
  execute_process(COMMAND ${COMPILER} ${source} ${flags} ${sanitizer_flags}
                          -Wl,-rpath,${prefix}/${libdir} -o ${output}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Configures and builds the CMake project in `project` into `build` with find_package(Warden)
# looking in `prefix`.
function(warden_build_with_cmake_package project prefix build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${build} -G Ninja
                          -DCMAKE_C_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
                          -DSANITIZE=${SANITIZE}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Configures and builds the demo (the CMake project `source`, a Qt host application) with
# find_package(Warden) looking in `prefix`, with the C++ compiler `cxx_compiler` and any further
# cache settings in ARGN, and installs it into `prefix` too, where scripts/make-demo-tables and
# its tours look for it.
function(warden_build_demo source prefix build cxx_compiler)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G Ninja
                          -DCMAKE_CXX_COMPILER=${cxx_compiler} -DCMAKE_PREFIX_PATH=${prefix}
                          -DCMAKE_BUILD_TYPE=Debug -DWARDEN_DEMO_SANITIZE=${SANITIZE} ${ARGN}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} OUTPUT_VARIABLE said
                  ERROR_VARIABLE said RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "demo: the build against ${prefix} failed:\n${said}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Runs the demo installed in `prefix` through its shipped tour on the table set in `directory`
# (made by scripts/make-demo-tables), with the further arguments in ARGN, as scripts/main runs
# it without a display. Fails unless it ends with status 0, says so, shows `expect` (a regular
# expression) and leaves no journal file of the table set; the parent's `tour_output` gets what
# it printed.
function(warden_run_demo_tour prefix name directory expect)
  execute_process(COMMAND ${prefix}/bin/warden-demo ${ARGN} --tour ${directory}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out MATCHES "The tour ran through.")
    message(FATAL_ERROR "demo: the ${name} tour ended with ${status}:\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "${expect}")
    message(FATAL_ERROR "demo: the ${name} tour did not show ${expect}:\n${out}")
  endif()
  # A program that ended normally has closed the table set: SQLite removed its journal files.
  foreach(journal Wrdn-wal Wrdn-shm)
    if(EXISTS ${directory}/${journal})
      message(FATAL_ERROR "demo: the ${name} tour left ${directory}/${journal} behind")
    endif()
  endforeach()
  set(tour_output "${out}" PARENT_SCOPE)
endfunction()
