# Where GMP comes from: PHI_GMP_LINK is the GMP library a program links, the static one when the
# binary is static, and for Windows and the cross targets whose GMP Debian 12 does not package
# (PHI_TARGET_LIBRARIES from cmake/debian_cross.cmake) the one built from Debian's source package
# (gmp_from_source.cmake).

if(WIN32 OR PHI_TARGET_LIBRARIES STREQUAL "source")
    include(${CMAKE_CURRENT_LIST_DIR}/gmp_from_source.cmake)
else()
    find_path(GMP_INCLUDE_DIR gmp.h)
    find_library(GMP_LIBRARY gmp)
    if(PHI_STATIC_BINARY)
        find_library(GMP_STATIC_LIBRARY libgmp.a)
        # A program with PHI_DYNAMIC_GMP set (the Debian package's phi) links the shared one.
        if(GMP_STATIC_LIBRARY AND GMP_LIBRARY)
            set(PHI_GMP_LINK
                "$<IF:$<BOOL:$<TARGET_PROPERTY:PHI_DYNAMIC_GMP>>,${GMP_LIBRARY},${GMP_STATIC_LIBRARY}>")
        endif()
    else()
        set(PHI_GMP_LINK ${GMP_LIBRARY})
    endif()
endif()
if(NOT GMP_INCLUDE_DIR OR NOT PHI_GMP_LINK)
    message(FATAL_ERROR "GMP (or its static library) was not found. Install libgmp-dev.")
endif()
