# Which BigInt backends the build can offer and which one the phi executable uses.
#
# PHI_BIGINT_BACKEND: gmp (the default on Linux) or boost (Boost.Multiprecision's header-only
# cpp_int; the only choice for Windows, where Debian packages no GMP for MinGW). Each backend is
# a small target of its own (numtheory/CMakeLists.txt), offered wherever its library is found;
# PHI_GMP_LINK is the GMP library a program links: the static one when the binary is static.

if(WIN32)
    set(default_backend boost)
else()
    set(default_backend gmp)
endif()

set(PHI_BIGINT_BACKEND ${default_backend} CACHE STRING "BigInt backend: gmp or boost")
set_property(CACHE PHI_BIGINT_BACKEND PROPERTY STRINGS gmp boost)
if(NOT PHI_BIGINT_BACKEND MATCHES "^(gmp|boost)$")
    message(FATAL_ERROR "PHI_BIGINT_BACKEND must be gmp or boost, not '${PHI_BIGINT_BACKEND}'.")
endif()

if(NOT WIN32)
    find_path(GMP_INCLUDE_DIR gmp.h)
    find_library(GMP_LIBRARY gmp)
    if(PHI_STATIC_BINARY)
        find_library(GMP_STATIC_LIBRARY libgmp.a)
        set(PHI_GMP_LINK ${GMP_STATIC_LIBRARY})
    else()
        set(PHI_GMP_LINK ${GMP_LIBRARY})
    endif()
endif()
if(PHI_BIGINT_BACKEND STREQUAL "gmp")
    if(WIN32)
        message(FATAL_ERROR "GMP is not available for the Windows build; use PHI_BIGINT_BACKEND=boost.")
    endif()
    if(NOT GMP_INCLUDE_DIR OR NOT PHI_GMP_LINK)
        message(FATAL_ERROR "GMP (or its static library) was not found. Install libgmp-dev.")
    endif()
endif()

# Only the headers are used, and they are the same for every target, so a cross build takes
# the build machine's. It sees them through a folder that holds nothing but boost/, since
# the rest of the build machine's include folder would shadow the target's C library.
find_path(BOOST_MULTIPRECISION_INCLUDE_DIR boost/multiprecision/cpp_int.hpp
    PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(BOOST_MULTIPRECISION_INCLUDE_DIR AND CMAKE_CROSSCOMPILING)
    set(boost_only "${PROJECT_BINARY_DIR}/boost-headers")
    file(MAKE_DIRECTORY "${boost_only}")
    file(CREATE_LINK "${BOOST_MULTIPRECISION_INCLUDE_DIR}/boost" "${boost_only}/boost" SYMBOLIC)
    set(PHI_BOOST_HEADERS "${boost_only}")
else()
    set(PHI_BOOST_HEADERS "${BOOST_MULTIPRECISION_INCLUDE_DIR}")
endif()
if(PHI_BIGINT_BACKEND STREQUAL "boost" AND NOT PHI_BOOST_HEADERS)
    message(FATAL_ERROR "Boost.Multiprecision was not found. Install the Debian package libboost-dev.")
endif()
