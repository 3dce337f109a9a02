# Which platform layer and which BigInt backend the build uses.
#
# PHI_PLATFORM_SOURCE: the operating-system layer of the target.
# PHI_BIGINT_BACKEND: gmp (the default on Linux) or boost (Boost.Multiprecision's header-only
# cpp_int; the only choice for Windows, where Debian packages no GMP for MinGW).
# phi_link_big_int(target) gives a target what its backend needs.

if(WIN32)
    set(PHI_PLATFORM_SOURCE platform/windows_platform.cpp platform/windows_worker_threads.cpp)
    set(default_backend boost)
else()
    set(PHI_PLATFORM_SOURCE platform/posix_platform.cpp platform/posix_worker_threads.cpp)
    set(default_backend gmp)
endif()

set(PHI_BIGINT_BACKEND ${default_backend} CACHE STRING "BigInt backend: gmp or boost")
set_property(CACHE PHI_BIGINT_BACKEND PROPERTY STRINGS gmp boost)

if(PHI_BIGINT_BACKEND STREQUAL "gmp")
    if(WIN32)
        message(FATAL_ERROR "GMP is not available for the Windows build; use PHI_BIGINT_BACKEND=boost.")
    endif()
    find_path(GMP_INCLUDE_DIR gmp.h)
    find_library(GMP_LIBRARY gmp)
    if(NOT GMP_INCLUDE_DIR OR NOT GMP_LIBRARY)
        message(FATAL_ERROR "GMP was not found. Install the Debian package libgmp-dev.")
    endif()
    set(PHI_BIGINT_SOURCE numtheory/big_int_gmp.cpp)
elseif(PHI_BIGINT_BACKEND STREQUAL "boost")
    # Only the headers are used, and they are the same for every target, so a cross build takes
    # the build machine's. It sees them through a folder that holds nothing but boost/, since
    # the rest of the build machine's include folder would shadow the target's C library.
    find_path(BOOST_MULTIPRECISION_INCLUDE_DIR boost/multiprecision/cpp_int.hpp
        PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
    if(NOT BOOST_MULTIPRECISION_INCLUDE_DIR)
        message(FATAL_ERROR "Boost.Multiprecision was not found. Install the Debian package libboost-dev.")
    endif()
    if(CMAKE_CROSSCOMPILING)
        set(boost_only "${PROJECT_BINARY_DIR}/boost-headers")
        file(MAKE_DIRECTORY "${boost_only}")
        file(CREATE_LINK "${BOOST_MULTIPRECISION_INCLUDE_DIR}/boost" "${boost_only}/boost" SYMBOLIC)
        set(BOOST_MULTIPRECISION_INCLUDE_DIR "${boost_only}")
    endif()
    set(PHI_BIGINT_SOURCE numtheory/big_int_boost.cpp)
else()
    message(FATAL_ERROR "PHI_BIGINT_BACKEND must be gmp or boost, not '${PHI_BIGINT_BACKEND}'.")
endif()

function(phi_link_big_int target)
    if(PHI_BIGINT_BACKEND STREQUAL "gmp")
        target_include_directories(${target} SYSTEM PRIVATE ${GMP_INCLUDE_DIR})
        target_link_libraries(${target} PRIVATE ${GMP_LIBRARY})
    else()
        target_include_directories(${target} SYSTEM PRIVATE ${BOOST_MULTIPRECISION_INCLUDE_DIR})
    endif()
endfunction()
