# GMP for the MinGW-w64 build: Debian packages no GMP for MinGW, so its own source package, which
# the prerequisites fetched into ${PHI_PREREQUISITES_DIR}/gmp (cmake/debian_source.cmake), is
# built once per build tree, as a static library that picks the processor's fastest code at run
# time (--enable-fat), as the Linux library does.
#
# Defines GMP_INCLUDE_DIR and PHI_GMP_LINK (an imported target that waits for the build).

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
    CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=x86_64-w64-mingw32 CC=${CMAKE_C_COMPILER}
                      M4=${PHI_M4} --enable-fat --disable-shared --enable-static
                      --prefix=<INSTALL_DIR>
    BUILD_COMMAND make -j${gmp_jobs}
    INSTALL_COMMAND make install
    BUILD_BYPRODUCTS "${gmp_library}"
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

set(GMP_INCLUDE_DIR "${gmp_prefix}/install/include")
file(MAKE_DIRECTORY "${GMP_INCLUDE_DIR}") # an imported target's include folder must exist
add_library(phi_mingw_gmp STATIC IMPORTED)
set_target_properties(phi_mingw_gmp PROPERTIES IMPORTED_LOCATION "${gmp_library}")
add_dependencies(phi_mingw_gmp gmp_build)
set(PHI_GMP_LINK phi_mingw_gmp)
