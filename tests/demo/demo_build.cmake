# Run by CTest: installs the build into PREFIX, builds demo/ against PREFIX alone and runs its
# tests.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${DEMO_SOURCE} -B ${DEMO_BUILD} -G Ninja
                        -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_PREFIX_PATH=${PREFIX}
                        -DCMAKE_BUILD_TYPE=Debug -DWARDEN_DEMO_SANITIZE=${SANITIZE}
                        -DWARDEN_DEMO_TESTS=ON
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${DEMO_BUILD}
                        --target demo_audit_trail_test
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${DEMO_BUILD} --output-on-failure
                COMMAND_ERROR_IS_FATAL ANY)
message("demo: built against the installed prefix and tested")
