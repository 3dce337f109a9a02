# Builds TARGET in BUILD_DIR and passes only when the build fails because HEADER was not found,
# so that a probe broken in any other way fails the test instead of passing it.
execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
    message(FATAL_ERROR "${TARGET} built, so its layer can include ${HEADER}")
endif()
string(FIND "${output}" "${HEADER}: No such file or directory" found)
if(found EQUAL -1)
    message(FATAL_ERROR "${TARGET} failed to build for another reason than a hidden ${HEADER}:\n${output}")
endif()
message(STATUS "${TARGET} cannot see ${HEADER}, as it should not")
