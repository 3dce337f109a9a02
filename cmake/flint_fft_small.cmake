# FLINT 3's small-prime FFT multiplication, for the power's big squarings where the processor has
# its vectors: AVX2 with FMA on x86-64 (compiled for them, and called only where the processor
# has them), NEON on 64-bit ARM (there on every such processor). Only its files for the
# multiplication of mpn numbers are taken; the few functions on single limbs that they call (a
# primality test, a quadratic non-residue, inverses and powers modulo a prime) are this program's
# own (numtheory/power/squaring/small_prime_arithmetic.cpp), since FLINT's pull in its factoring.
#
# Included by cmake/flint_fft.cmake once FLINT's FFT is built, with its variables. Defines
# PHI_FLINT_FFT_SMALL and, where it is ON, the target phi_flint_fft_small: FLINT's files with
# numtheory/power/squaring/small_prime_context.c, which gives the power a context, its squaring and what
# the squaring will ask for, in plain C types. Without it the power keeps FLINT's FFT and GMP.
option(PHI_WITH_FLINT_FFT_SMALL "Square the power's big numbers with FLINT 3's small-prime FFT \
where FLINT's source has it" ON)
# Kept in the cache too, where bench/compare reads which targets apply to the build.
set(PHI_FLINT_FFT_SMALL OFF CACHE INTERNAL "Whether FLINT's small-prime FFT is built")
set(small_dir "${flint_files}/fft_small")
if(NOT PHI_WITH_FLINT_FFT_SMALL)
    message(STATUS "FLINT's small-prime FFT left out (PHI_WITH_FLINT_FFT_SMALL=OFF)")
    return()
endif()
if(NOT EXISTS "${small_dir}/mpn_mul.c")
    message(STATUS "FLINT ${PHI_FLINT_VERSION} has no small-prime FFT (fft_small/): the power "
        "squares with FLINT's FFT and GMP")
    return()
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    # Windows is left out: GCC for MinGW-w64 does not align the stack for AVX's 32-byte spills.
    if(WIN32)
        message(STATUS "FLINT's small-prime FFT is not built for Windows")
        return()
    endif()
    set(small_flags -mavx2 -mfma)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(small_flags)
else()
    message(STATUS "FLINT's small-prime FFT needs AVX2 on x86-64 or NEON on 64-bit ARM: not "
        "built for ${CMAKE_SYSTEM_PROCESSOR}")
    return()
endif()

# The files of the multiplication, as the release names them (mulmod_statisfies_bounds.c in 3.1,
# mulmod_satisfies_bounds.c later), and the names the context code relies on.
file(GLOB small_bounds "${small_dir}/mulmod_*_bounds.c")
set(small_sources ${small_bounds})
foreach(name sd_fft sd_ifft sd_fft_ctx mpn_helpers)
    if(NOT EXISTS "${small_dir}/${name}.c")
        set(small_sources)
        break()
    endif()
    list(APPEND small_sources "${small_dir}/${name}.c")
endforeach()
set(small_header "${flint_files}/fft_small.h")
set(small_unusable)
if(NOT small_sources OR NOT small_bounds OR NOT EXISTS "${small_header}")
    set(small_unusable "its fft_small/ lacks files this build takes")
else()
    file(READ "${small_header}" header_text)
    foreach(name mpn_ctx_init mpn_ctx_clear mpn_ctx_mpn_mul profiles_size bn_bound
                 sd_fft_ctx_data_size BLK_SZ)
        if(NOT header_text MATCHES "${name}")
            set(small_unusable "its fft_small.h names no ${name}")
        endif()
    endforeach()
endif()
if(small_unusable)
    message(WARNING "FLINT ${PHI_FLINT_VERSION}'s small-prime FFT cannot be used here: "
        "${small_unusable}. The power squares with FLINT's FFT and GMP.")
    return()
endif()

# A squaring transforms one number, so it needs half the buffer that FLINT sizes for a product
# of two: the copy asks for that half, which the memory budget then counts. A release sized
# otherwise is compiled as it is, and the budget counts its whole buffer.
file(READ "${small_dir}/mpn_mul.c" text)
set(whole_buffer "mpn_ctx_fit_buffer(R, 2*P.np*stride*sizeof(double))")
string(REPLACE "${whole_buffer}"
       "mpn_ctx_fit_buffer(R, (squaring ? 1 : 2)*P.np*stride*sizeof(double))" halved "${text}")
if(halved STREQUAL text)
    set(square_buffers 2)
    list(APPEND small_sources "${small_dir}/mpn_mul.c")
else()
    set(square_buffers 1)
    file(WRITE "${flint_generated}/fft_small/mpn_mul.c" "${halved}")
    list(APPEND small_sources "${flint_generated}/fft_small/mpn_mul.c")
endif()

add_library(phi_small_prime_arithmetic OBJECT
            "${PROJECT_SOURCE_DIR}/numtheory/power/squaring/small_prime_arithmetic.cpp")
target_include_directories(phi_small_prime_arithmetic SYSTEM PRIVATE ${GMP_INCLUDE_DIR})
add_library(phi_flint_fft_small STATIC ${small_sources}
            "${PROJECT_SOURCE_DIR}/numtheory/power/squaring/small_prime_context.c"
            $<TARGET_OBJECTS:phi_small_prime_arithmetic>)
target_include_directories(phi_flint_fft_small SYSTEM PRIVATE "${flint_generated}"
                           "${flint_files}" ${GMP_INCLUDE_DIR})
set_target_properties(phi_flint_fft_small PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
target_compile_options(phi_flint_fft_small PRIVATE -w ${small_flags})
target_compile_definitions(phi_flint_fft_small PRIVATE _GNU_SOURCE
                           PHI_SQUARE_BUFFERS=${square_buffers})
target_link_libraries(phi_flint_fft_small PUBLIC phi_flint_fft)
if(NOT WIN32)
    target_link_libraries(phi_flint_fft_small PUBLIC m)
endif()
set(PHI_FLINT_FFT_SMALL ON CACHE INTERNAL "Whether FLINT's small-prime FFT is built")
message(STATUS "FLINT ${PHI_FLINT_DEBIAN_VERSION}'s small-prime FFT squares the power's big "
    "numbers where the processor has its vectors")
