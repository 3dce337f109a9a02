# The libraries a cross build links for its target. Where Debian 12 packages them for the
# target's architecture (PHI_TARGET_LIBRARIES is `packages`, cmake/debian_cross.cmake), they are
# Debian's binary packages of it: libgmp-dev for GMP and libgtest-dev for GoogleTest, which the
# prerequisites fetched with apt-get download into ${PHI_PREREQUISITES_DIR}/<architecture>,
# unpacked once per build tree into <build>/target-root, which the toolchain makes the one place
# CMake looks for them. Unpacked rather than installed side by side (multiarch): a multiarch
# package must have exactly the build machine's version of libc6, and the archive of security
# updates carries only some of Debian's architectures, so on an updated machine several of them
# cannot be installed at all.
#
# apt checked the packages against the archive's signed index when it fetched them; it needs the
# architecture among dpkg's foreign ones for that (dpkg --add-architecture <arch>, then apt-get
# update). Nothing is fetched here.

include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)

# riscv64 became a release architecture with Debian 13, and Debian 12 has no libgmp-dev or
# libgtest-dev of it. Both are built here with the target's cross compiler instead, the one
# toolchain of the whole build: GMP from the source package gmp (cmake/gmp_from_source.cmake, which
# platform_choice.cmake includes), and GoogleTest, which only the tests link, from the source that
# the build machine's package googletest installs. Nothing of the architecture is fetched.
if(PHI_TARGET_LIBRARIES STREQUAL "source")
    set(googletest_source /usr/src/googletest)
    if(PHI_BUILD_TESTS)
        if(NOT EXISTS "${googletest_source}/CMakeLists.txt")
            message(FATAL_ERROR "GoogleTest's source is not in ${googletest_source}, where the "
                "tests of ${PHI_DEBIAN_ARCH} take it from. Install the Debian package googletest.")
        endif()
        set(BUILD_GMOCK OFF)
        set(INSTALL_GTEST OFF)
        add_subdirectory("${googletest_source}" "${PROJECT_BINARY_DIR}/googletest"
                         EXCLUDE_FROM_ALL)
        # GoogleTest is built as its own project builds it, not held to this project's warnings.
        # Its targets have the names that find_package(GTest) gives an installed one, GTest::gtest
        # and GTest::gtest_main, which tests/CMakeLists.txt takes.
        set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
    endif()
    return()
endif()

set(target_root "${PROJECT_BINARY_DIR}/target-root")
set(target_packages libgmp-dev libgtest-dev)
set(target_fetched "${PHI_PREREQUISITES_DIR}/${PHI_DEBIAN_ARCH}")
set(target_debs "")
foreach(package IN LISTS target_packages)
    file(GLOB deb "${target_fetched}/${package}_*_${PHI_DEBIAN_ARCH}.deb")
    list(LENGTH deb count)
    if(NOT count EQUAL 1)
        if(count EQUAL 0)
            set(problem "${target_fetched} holds no ${package}_*_${PHI_DEBIAN_ARCH}.deb")
        else()
            set(problem "${target_fetched} holds more than one ${package} (${deb})")
        endif()
        # The README's fetch command, told to whoever configures; configure never runs it.
        list(TRANSFORM target_packages APPEND ":${PHI_DEBIAN_ARCH}" OUTPUT_VARIABLE requested)
        list(JOIN requested " " requested)
        message(FATAL_ERROR "${problem}. Fetch the architecture's libraries, as root: "
            "dpkg --add-architecture ${PHI_DEBIAN_ARCH} && apt-get update && (rm -rf "
            "${target_fetched} && mkdir -p ${target_fetched} && cd ${target_fetched} && "
            "apt-get download ${requested})")
    endif()
    list(APPEND target_debs "${deb}")
    if(package STREQUAL "libgmp-dev")
        set(PHI_TARGET_GMP_DEB "${deb}") # whose version the licence notes name
    endif()
endforeach()
# Unpacked once per build tree, and again when other packages were fetched.
set(unpacked_stamp "${target_root}/.unpacked-from")
phi_needs_unpacking("${unpacked_stamp}" "${target_debs}" target_unpack)
if(target_unpack)
    file(REMOVE_RECURSE "${target_root}")
    file(MAKE_DIRECTORY "${target_root}")
    foreach(deb IN LISTS target_debs)
        execute_process(COMMAND dpkg-deb --extract "${deb}" "${target_root}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
        endif()
    endforeach()
    phi_record_unpacked("${unpacked_stamp}" "${target_debs}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${target_debs})
