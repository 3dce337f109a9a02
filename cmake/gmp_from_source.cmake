# GMP built from Debian's own source package, for the targets Debian packages no GMP of: MinGW-w64
# (Windows), and riscv64, whose libgmp-dev Debian 12 does not carry (riscv64 became a release
# architecture with Debian 13). The source package, which the prerequisites fetched into
# ${PHI_PREREQUISITES_DIR}/gmp (cmake/debian_source.cmake), is built once per build tree with the
# toolchain's C compiler, as a static library; on x86 it picks the processor's fastest code at run
# time (--enable-fat), as Debian's own library does there.
#
# Defines GMP_INCLUDE_DIR, PHI_GMP_LINK (an imported target that waits for the build) and
# PHI_GMP_DEBIAN_VERSION (the source package's version, for the licence notes).

include(ExternalProject)

find_program(PHI_M4 m4)
if(NOT PHI_M4)
    message(FATAL_ERROR "GMP's build needs m4. Install the Debian package m4.")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)
set(gmp_fetched "${PHI_PREREQUISITES_DIR}/gmp")
phi_read_debian_source(gmp "${gmp_fetched}" gmp_source)
if(gmp_source_ERROR)
    phi_source_fetch_advice(gmp "${gmp_fetched}" gmp_fetch_advice)
    message(FATAL_ERROR "GMP's source package is not at hand: ${gmp_source_ERROR}. Fetch it, as "
        "root: ${gmp_fetch_advice}")
endif()
set(PHI_GMP_DEBIAN_VERSION "${gmp_source_VERSION}")
if(NOT CMAKE_C_COMPILER)
    message(FATAL_ERROR "GMP's build needs the toolchain's C compiler (CMAKE_C_COMPILER).")
endif()
# GMP's configure is told the target by the compiler's own triplet (x86_64-w64-mingw32,
# riscv64-linux-gnu).
execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE gmp_host
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR gmp_host STREQUAL "")
    message(FATAL_ERROR "${CMAKE_C_COMPILER} -dumpmachine names no target for GMP's build.")
endif()
set(gmp_fat "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|i[3-6]86)$")
    set(gmp_fat --enable-fat)
endif()

# GMP's make runs inside the build's own step; CMAKE_BUILD_PARALLEL_LEVEL bounds it like the rest.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(gmp_jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
    cmake_host_system_information(RESULT gmp_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

set(gmp_prefix "${PROJECT_BINARY_DIR}/gmp")
set(gmp_library "${gmp_prefix}/install/lib/libgmp.a")
ExternalProject_Add(gmp_build
    PREFIX "${gmp_prefix}"
    SOURCE_DIR "${gmp_prefix}/source"
    BINARY_DIR "${gmp_prefix}/build"
    INSTALL_DIR "${gmp_prefix}/install"
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DPACKAGE=gmp -DFETCHED_DIR=${gmp_fetched}
                     -DSOURCE_DIR=<SOURCE_DIR> -P ${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake
    CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${gmp_host} CC=${CMAKE_C_COMPILER}
                      M4=${PHI_M4} ${gmp_fat} --disable-shared --enable-static
                      --prefix=<INSTALL_DIR>
    BUILD_COMMAND make -j${gmp_jobs}
    INSTALL_COMMAND make install
    BUILD_BYPRODUCTS "${gmp_library}"
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

set(GMP_INCLUDE_DIR "${gmp_prefix}/install/include")
file(MAKE_DIRECTORY "${GMP_INCLUDE_DIR}") # an imported target's include folder must exist
add_library(phi_source_gmp STATIC IMPORTED)
set_target_properties(phi_source_gmp PROPERTIES IMPORTED_LOCATION "${gmp_library}")
add_dependencies(phi_source_gmp gmp_build)
set(PHI_GMP_LINK phi_source_gmp)
