# Run by CTest: install, then build and run consumer/consumer.c against the installed tree,
# through pkg-config and through the CMake package (linking Warden::warden alone, which brings
# Warden::lingo). consumer.c includes <lingo.h> and <warden.h>, as the flags of both make work.
file(REMOVE_RECURSE ${PREFIX} ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(required include/warden/lingo.h include/warden/warden.h lib/liblingo.so.2
                 lib/libwarden.so.2 lib/liblingo.so lib/libwarden.so
                 lib/warden/libwarden-runtime.so.2 lib/warden/libwarden-tables.so.2
                 bin/wardmk2 bin/lingo-irf lib/pkgconfig/lingo.pc lib/pkgconfig/warden.pc
                 lib/cmake/Warden/WardenConfig.cmake)
  if(NOT EXISTS ${PREFIX}/${required})
    message(FATAL_ERROR "consumer: ${required} was not installed")
  endif()
endforeach()
# The private libraries have no development links and nothing of theirs lies in the public
# library directory or the CMake package.
file(GLOB leaked ${PREFIX}/lib/warden/*.so ${PREFIX}/lib/libwarden-runtime* ${PREFIX}/lib/libwarden-tables*
                  ${PREFIX}/include/*.h)
if(leaked)
  message(FATAL_ERROR "consumer: installed where it does not belong: ${leaked}")
endif()
file(GLOB package_files ${PREFIX}/lib/cmake/Warden/*.cmake)
foreach(package_file IN LISTS package_files)
  file(STRINGS ${package_file} private_mentions REGEX "warden-runtime|warden-tables|warden_runtime|warden_tables")
  if(private_mentions)
    message(FATAL_ERROR "consumer: ${package_file} names a private library: ${private_mentions}")
  endif()
endforeach()

include(${SOURCE}/host_build.cmake)
warden_build_with_pkg_config(${PREFIX} lib ${SOURCE}/consumer/consumer.c ${WORK}/consumer-pkgconfig)
execute_process(COMMAND ${WORK}/consumer-pkgconfig COMMAND_ERROR_IS_FATAL ANY)
warden_build_with_cmake_package(${SOURCE}/consumer ${PREFIX} ${WORK}/cmake-build)
execute_process(COMMAND ${WORK}/cmake-build/consumer COMMAND_ERROR_IS_FATAL ANY)
message("consumer: pkg-config and CMake package both work")
