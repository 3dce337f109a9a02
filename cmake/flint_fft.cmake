# FLINT's FFT multiplication for the residue check's big squarings: only the files of Debian's
# source package `flint` that flint_mpn_mul_fft_main needs, compiled by this build for whatever
# the toolchain targets, as a static library. Debian ships FLINT only as a shared library with
# MPFR and NTL behind it, which would slow every start of phi several times over; these few files
# need neither. FLINT's memory manager and thread pool are not taken: the program supplies its own
# (numtheory/power/squaring/flint_runtime.cpp), which count memory against the budget and start threads
# the way the rest of the program does.
#
# The source package is what the prerequisites fetched into ${PHI_PREREQUISITES_DIR}/flint (see
# cmake/debian_source.cmake): FLINT 2.9 (Debian 12), 3.1 (Debian 13) or a later FLINT 3 (Debian
# unstable). Nothing is fetched here. Without it, or with a tree this build cannot read, the build
# still succeeds, with every power on GMP alone, and says so. Where the tree has FLINT 3's
# small-prime FFT and the target has its vectors, cmake/flint_fft_small.cmake builds that too.
#
# Defines PHI_FLINT_FFT (whether the FFT is built in), the target phi_flint_fft where it is, and,
# for the package's licence notes: PHI_FLINT_VERSION (upstream), PHI_FLINT_DEBIAN_VERSION,
# PHI_FLINT_LICENSE (its short name in Debian's copyright format) and PHI_FLINT_SOURCE_DIR.

include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)

option(PHI_WITH_FLINT "Multiply the power's big squarings on threads with FLINT's FFT" ON)
set(flint_fetched "${PHI_PREREQUISITES_DIR}/flint")
phi_source_fetch_advice(flint "${flint_fetched}" flint_fetch_advice)

set(PHI_FLINT_FFT OFF)
set(PHI_FLINT_FFT_SMALL OFF CACHE INTERNAL "Whether FLINT's small-prime FFT is built")
if(PHI_WITH_FLINT)
    phi_read_debian_source(flint "${flint_fetched}" flint)
    if(flint_ERROR)
        message(WARNING "FLINT's source package is not at hand (${flint_ERROR}), so the power "
            "is GMP's alone, on one thread. To multiply its big squarings on threads, fetch it, "
            "as root: ${flint_fetch_advice}; then configure again. (-DPHI_WITH_FLINT=OFF "
            "chooses GMP alone without this warning.)")
    else()
        set(PHI_FLINT_FFT ON)
    endif()
else()
    message(STATUS "FLINT's FFT left out (PHI_WITH_FLINT=OFF): the power is GMP's alone")
endif()
if(NOT PHI_FLINT_FFT)
    return()
endif()

enable_language(C)

set(flint_root "${PROJECT_BINARY_DIR}/flint")
set(PHI_FLINT_SOURCE_DIR "${flint_root}/source")
set(PHI_FLINT_VERSION "${flint_UPSTREAM_VERSION}")
set(PHI_FLINT_DEBIAN_VERSION "${flint_VERSION}")
# Unpacked once per build tree, and again when another tarball is chosen.
phi_needs_unpacking("${flint_root}/unpacked-from" "${flint_TARBALL}" flint_unpack)
if(flint_unpack)
    message(STATUS "Unpacking FLINT ${PHI_FLINT_DEBIAN_VERSION} from ${flint_TARBALL}")
    phi_unpack_tarball("${flint_TARBALL}" "${PHI_FLINT_SOURCE_DIR}")
    phi_record_unpacked("${flint_root}/unpacked-from" "${flint_TARBALL}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${flint_TARBALL}")

# Whatever FLINT release it is, its layout is read from the tree itself: FLINT 2 keeps its files
# at the top, FLINT 3 below src/ with flint.h and gmpcompat.h written from templates at its own
# configure; the FFT's tuning table is fft_tuning<bits>.in up to FLINT 3.1 and a flint-mparam.h
# of mpn_extras/ after it. A tree this reading cannot use leaves the power to GMP, with a warning.
macro(phi_flint_unusable why)
    message(WARNING "FLINT ${PHI_FLINT_DEBIAN_VERSION}'s source (${flint_TARBALL}) cannot be used "
        "here: ${why}. The power is GMP's alone, on one thread.")
    set(PHI_FLINT_FFT OFF)
    return()
endmacro()
set(flint_files)
foreach(candidate "${PHI_FLINT_SOURCE_DIR}/src" "${PHI_FLINT_SOURCE_DIR}")
    if(EXISTS "${candidate}/fft/mul_fft_main.c")
        set(flint_files "${candidate}")
        break()
    endif()
endforeach()
if(NOT flint_files)
    phi_flint_unusable("it holds no fft/mul_fft_main.c, neither at its top nor below src/")
endif()
string(REGEX MATCH "^[0-9]+" flint_major "${PHI_FLINT_VERSION}")
if(NOT flint_major OR flint_major LESS 2)
    phi_flint_unusable("its version ${PHI_FLINT_VERSION} is not FLINT 2 or later")
endif()
if(flint_major EQUAL 2)
    set(PHI_FLINT_LICENSE "LGPL-2.1+") # FLINT 2's headers grant the LGPL 2.1 or later
else()
    set(PHI_FLINT_LICENSE "LGPL-3+") # FLINT 3's the LGPL 3 or later
    foreach(template flint.h.in gmpcompat.h.in)
        if(NOT EXISTS "${flint_files}/${template}")
            phi_flint_unusable("it has no ${template}, from which its flint.h is written")
        endif()
    endforeach()
endif()
math(EXPR limb_bits "${CMAKE_SIZEOF_VOID_P} * 8")
set(flint_tuning)
foreach(candidate "fft_tuning${limb_bits}.in" "mpn_extras/generic/flint-mparam.h")
    if(EXISTS "${flint_files}/${candidate}")
        set(flint_tuning "${candidate}")
        break()
    endif()
endforeach()
if(NOT flint_tuning)
    phi_flint_unusable(
        "it has neither fft_tuning${limb_bits}.in nor mpn_extras/generic/flint-mparam.h")
endif()

# What FLINT's configure would write, for the one configuration used here: GMP's limbs (64 bits, or
# 32 on a 32-bit target, long long ones on 64-bit Windows), POSIX threads' mutexes (winpthreads on
# MinGW-w64), no assertions, none of FLINT's assembly; FLINT's own multiplication, which the FFT
# calls for its small pointwise products, without the small-prime FFT (the power calls that one
# itself, below).
set(flint_generated "${flint_root}/generated")
file(REMOVE_RECURSE "${flint_generated}")
set(flint_long_long 0)
if(WIN32 AND limb_bits EQUAL 64)
    set(flint_long_long 1)
endif()
file(WRITE "${flint_generated}/flint-config.h"
    "/* Written by phi's build (cmake/flint_fft.cmake). */\n"
    "#define FLINT_BITS ${limb_bits}\n#define FLINT_LONG_LONG ${flint_long_long}\n"
    "#define FLINT_USES_TLS 1\n#define FLINT_USES_PTHREAD 1\n#define FLINT_USES_CPUSET 0\n"
    "#define FLINT_REENTRANT 0\n#define FLINT_WANT_ASSERT 0\n"
    "#define FLINT_DLL\n")
if(flint_tuning MATCHES "\\.in$")
    configure_file("${flint_files}/${flint_tuning}" "${flint_generated}/fft_tuning.h" COPYONLY)
else()
    configure_file("${flint_files}/${flint_tuning}" "${flint_generated}/flint-mparam.h" COPYONLY)
endif()
if(flint_major EQUAL 2)
    # FLINT 2's headers include mpfr.h for declarations the FFT never uses, so a header of the
    # type names they mention stands in.
    file(WRITE "${flint_generated}/mpfr.h"
        "/* Stands in for MPFR's header: the FFT needs none of MPFR (cmake/flint_fft.cmake). */\n"
        "#ifndef PHI_MPFR_STAND_IN\n#define PHI_MPFR_STAND_IN\n#define MPFR_VERSION_MAJOR 4\n"
        "typedef struct { int unused; } __mpfr_struct;\ntypedef __mpfr_struct mpfr_t[1];\n"
        "typedef int mpfr_rnd_t;\n#endif\n")
    if(NOT EXISTS "${flint_files}/fmpz-conversions-single.in")
        phi_flint_unusable("it has no fmpz-conversions-single.in, which FLINT 2's headers include")
    endif()
    configure_file("${flint_files}/fmpz-conversions-single.in"
                   "${flint_generated}/fmpz-conversions.h" COPYONLY)
else()
    string(REPLACE "." ";" flint_version_parts "${PHI_FLINT_VERSION}")
    list(GET flint_version_parts 0 FLINT_MAJOR)
    set(FLINT_MINOR 0)
    set(FLINT_PATCH 0)
    list(LENGTH flint_version_parts flint_version_count)
    if(flint_version_count GREATER 1)
        list(GET flint_version_parts 1 FLINT_MINOR)
    endif()
    if(flint_version_count GREATER 2)
        list(GET flint_version_parts 2 FLINT_PATCH)
    endif()
    set(FLINT_VERSION_FULL "${PHI_FLINT_VERSION}")
    configure_file("${flint_files}/flint.h.in" "${flint_generated}/flint.h" @ONLY)
    # 64-bit Windows, whose long has 32 bits, takes the header for limbs that are long long.
    set(gmpcompat gmpcompat.h.in)
    if(flint_long_long AND EXISTS "${flint_files}/gmpcompat-longlong.h.in")
        set(gmpcompat gmpcompat-longlong.h.in)
    endif()
    configure_file("${flint_files}/${gmpcompat}" "${flint_generated}/gmpcompat.h" COPYONLY)
endif()

# The threaded transform deals its rows and columns out 16 at a time, and asks for no more
# threads than that leaves shares: a squaring of 35 Mbit then runs on 3 threads, however many
# there are. Dealt out 2 at a time, the same squaring runs on 15 and takes half the time
# (measured on this project's CI machine); the work is the same, only its shares are smaller.
# So those three files are compiled from copies with the smaller share, where they still deal
# out 16; a release that deals otherwise is compiled as it is.
file(GLOB flint_fft_sources "${flint_files}/fft/*.c")
foreach(name fft_mfa_truncate_sqrt2 fft_mfa_truncate_sqrt2_inner ifft_mfa_truncate_sqrt2)
    if(NOT EXISTS "${flint_files}/fft/${name}.c")
        continue()
    endif()
    file(READ "${flint_files}/fft/${name}.c" text)
    string(REPLACE "+ 16, " "+ 2, " shared "${text}")
    string(REPLACE " + 15)/16)" " + 1)/2)" shared "${shared}")
    if(shared STREQUAL text)
        message(STATUS "FLINT's ${name}.c no longer deals out 16 rows at a time: taken as it is")
        continue()
    endif()
    file(WRITE "${flint_generated}/fft/${name}.c" "${shared}")
    list(REMOVE_ITEM flint_fft_sources "${flint_files}/fft/${name}.c")
    list(APPEND flint_fft_sources "${flint_generated}/fft/${name}.c")
endforeach()
# Beside fft/: the basecase of the pointwise products, the bit reversal and the leading-zero
# table for processors without such an instruction; FLINT 3 adds its own sum-and-difference and
# the small products that the basecase calls. Each is taken from where the release keeps it.
set(flint_needed "mpn_extras/mulmod_2expp1_basecase.c" "ulong_extras/revbin.c"
    "clz_tab.c|generic_files/clz_tab.c")
if(NOT flint_major EQUAL 2)
    list(APPEND flint_needed "mpn_extras/sumdiff_n.c" "mpn_extras/mul.c"
         "mpn_extras/mul_basecase.c" "mpn_extras/mul_toom22.c")
endif()
foreach(choices ${flint_needed})
    string(REPLACE "|" ";" choices "${choices}")
    set(found)
    foreach(choice ${choices})
        if(EXISTS "${flint_files}/${choice}")
            set(found "${flint_files}/${choice}")
            break()
        endif()
    endforeach()
    if(NOT found)
        string(REPLACE ";" " or " choices "${choices}")
        phi_flint_unusable("it has no ${choices}, which its FFT calls")
    endif()
    list(APPEND flint_fft_sources "${found}")
endforeach()
add_library(phi_flint_fft STATIC ${flint_fft_sources})
target_include_directories(phi_flint_fft SYSTEM PRIVATE "${flint_generated}" "${flint_files}"
                           ${GMP_INCLUDE_DIR})
# FLINT's code is built as its own project builds it, not held to this project's warnings.
set_target_properties(phi_flint_fft PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
target_compile_options(phi_flint_fft PRIVATE -w)
target_compile_definitions(phi_flint_fft PRIVATE _GNU_SOURCE)
find_package(Threads REQUIRED)
target_link_libraries(phi_flint_fft PUBLIC ${PHI_GMP_LINK} Threads::Threads)
message(STATUS "FLINT ${PHI_FLINT_DEBIAN_VERSION}'s FFT multiplies the power's big squarings")

include(${CMAKE_CURRENT_LIST_DIR}/flint_fft_small.cmake)
