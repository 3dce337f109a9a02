# Runs phi and the baseline program with the same argument and fails unless their outputs match.
# Expects PHI, BASELINE, ARGUMENT and WORK_DIR.
execute_process(COMMAND "${PHI}" "${ARGUMENT}" OUTPUT_FILE "${WORK_DIR}/phi.out"
                RESULT_VARIABLE phi_status)
execute_process(COMMAND "${BASELINE}" "${ARGUMENT}" OUTPUT_FILE "${WORK_DIR}/baseline.out"
                RESULT_VARIABLE baseline_status)
if(NOT phi_status EQUAL 0 OR NOT baseline_status EQUAL 0)
    message(FATAL_ERROR "exit status: phi ${phi_status}, baseline ${baseline_status}")
endif()
file(SIZE "${WORK_DIR}/phi.out" phi_size)
file(SHA256 "${WORK_DIR}/phi.out" phi_hash)
file(SHA256 "${WORK_DIR}/baseline.out" baseline_hash)
if(NOT phi_hash STREQUAL baseline_hash)
    message(FATAL_ERROR "phi ${ARGUMENT} and the baseline print different bytes")
endif()
message(STATUS "phi ${ARGUMENT}: ${phi_size} bytes, the same as the baseline's")
