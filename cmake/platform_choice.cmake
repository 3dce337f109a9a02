# Which BigInt backend the phi executable uses.
#
# PHI_BIGINT_BACKEND: gmp (the default on Linux) or boost (Boost.Multiprecision's header-only
# cpp_int; the only choice for Windows, where Debian packages no GMP for MinGW). Each backend is
# a small target of its own, offered wherever its library is found, and each library is looked
# for beside its target (numtheory/CMakeLists.txt), so that dropping a backend drops one block.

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

if(WIN32 AND PHI_BIGINT_BACKEND STREQUAL "gmp")
    message(FATAL_ERROR "GMP is not available for the Windows build; use PHI_BIGINT_BACKEND=boost.")
endif()
