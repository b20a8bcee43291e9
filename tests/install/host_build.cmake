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
