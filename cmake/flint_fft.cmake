# FLINT's FFT multiplication for the residue check's big squarings: only the files of Debian's
# source package `flint` that flint_mpn_mul_fft_main needs (its fft/ folder, one function of
# mpn_extras, one of ulong_extras and a table), compiled by this build for whatever the toolchain targets,
# as a static library. Debian ships FLINT only as a shared library with MPFR and NTL behind it;
# these few files need neither. FLINT's memory manager and thread pool are not taken: the program
# supplies its own (numtheory/flint_runtime.cpp), which count memory against the budget and start
# threads the way the rest of the program does.
#
# The source package is fetched with apt-get source once per build tree, at configure time,
# into <build>/flint (it needs a deb-src entry, as the Windows build's GMP does).
#
# Defines the target phi_flint_fft and FLINT_FFT_INCLUDE_DIRS.

enable_language(C)

set(flint_root "${PROJECT_BINARY_DIR}/flint")
set(flint_source "${flint_root}/source")
if(NOT EXISTS "${flint_source}/fft/mul_fft_main.c")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DPACKAGE=flint -DDOWNLOAD_DIR=${flint_root}/download
                -DSOURCE_DIR=${flint_source} -P ${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake
        RESULT_VARIABLE flint_status)
    if(NOT flint_status EQUAL 0 OR NOT EXISTS "${flint_source}/fft/mul_fft_main.c")
        message(FATAL_ERROR "FLINT's source package could not be fetched (see above).")
    endif()
endif()

# What FLINT's configure would write, for the one configuration used here: GMP's limbs (64 bits, or
# 32 on a 32-bit target), POSIX threads' mutexes (winpthreads on MinGW-w64), no assertions. FLINT's headers include mpfr.h for
# declarations the FFT never uses, so a header of the two type names they mention stands in.
set(flint_generated "${flint_root}/generated")
file(WRITE "${flint_generated}/flint-config.h"
    "/* Written by phi's build (cmake/flint_fft.cmake). */\n"
    "#define FLINT_USES_TLS 1\n#define FLINT_USES_PTHREAD 1\n#define FLINT_USES_CPUSET 0\n"
    "#define FLINT_REENTRANT 0\n#define FLINT_WANT_ASSERT 0\n#define FLINT_DLL\n")
file(WRITE "${flint_generated}/mpfr.h"
    "/* Stands in for MPFR's header: the FFT needs none of MPFR (cmake/flint_fft.cmake). */\n"
    "#ifndef PHI_MPFR_STAND_IN\n#define PHI_MPFR_STAND_IN\n#define MPFR_VERSION_MAJOR 4\n"
    "typedef struct { int unused; } __mpfr_struct;\ntypedef __mpfr_struct mpfr_t[1];\n"
    "typedef int mpfr_rnd_t;\n#endif\n")
math(EXPR limb_bits "${CMAKE_SIZEOF_VOID_P} * 8")
configure_file("${flint_source}/fft_tuning${limb_bits}.in" "${flint_generated}/fft_tuning.h" COPYONLY)
configure_file("${flint_source}/fmpz-conversions-single.in"
               "${flint_generated}/fmpz-conversions.h" COPYONLY)

# The threaded transform deals its rows and columns out 16 at a time, and asks for no more
# threads than that leaves shares: a squaring of 35 Mbit then runs on 3 threads, however many
# there are. Dealt out 2 at a time, the same squaring runs on 15 and takes half the time
# (measured on this project's CI machine); the work is the same, only its shares are smaller.
# So those three files are compiled from copies with the smaller share.
file(GLOB flint_fft_sources "${flint_source}/fft/*.c")
foreach(name fft_mfa_truncate_sqrt2 fft_mfa_truncate_sqrt2_inner ifft_mfa_truncate_sqrt2)
    file(READ "${flint_source}/fft/${name}.c" text)
    string(REPLACE "+ 16, " "+ 2, " shared "${text}")
    string(REPLACE " + 15)/16)" " + 1)/2)" shared "${shared}")
    if(shared STREQUAL text)
        message(FATAL_ERROR "FLINT's ${name}.c no longer deals out 16 rows at a time.")
    endif()
    file(WRITE "${flint_generated}/fft/${name}.c" "${shared}")
    list(REMOVE_ITEM flint_fft_sources "${flint_source}/fft/${name}.c")
    list(APPEND flint_fft_sources "${flint_generated}/fft/${name}.c")
endforeach()
list(APPEND flint_fft_sources
    "${flint_source}/mpn_extras/mulmod_2expp1_basecase.c"
    "${flint_source}/ulong_extras/revbin.c"
    "${flint_source}/clz_tab.c") # the leading-zero count where the processor has no instruction
add_library(phi_flint_fft STATIC ${flint_fft_sources})
set(FLINT_FFT_INCLUDE_DIRS "${flint_generated}" "${flint_source}")
target_include_directories(phi_flint_fft SYSTEM PRIVATE ${FLINT_FFT_INCLUDE_DIRS} ${GMP_INCLUDE_DIR})
# FLINT's code is built as its own project builds it, not held to this project's warnings.
set_target_properties(phi_flint_fft PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
target_compile_options(phi_flint_fft PRIVATE -w)
target_compile_definitions(phi_flint_fft PRIVATE _GNU_SOURCE)
find_package(Threads REQUIRED)
target_link_libraries(phi_flint_fft PUBLIC ${PHI_GMP_LINK} Threads::Threads)
