# The libraries a cross build links for its target, from Debian's binary packages of the target's
# architecture: libgmp-dev for GMP and libgtest-dev for GoogleTest, fetched with apt-get download
# once per build tree, at configure time, and unpacked into <build>/target-root, which the
# toolchain (cmake/debian_cross.cmake) makes the one place CMake looks for them. Unpacked rather
# than installed side by side (multiarch): a multiarch package must have exactly the build
# machine's version of libc6, and the archive of security updates carries only some of Debian's
# architectures, so on an updated machine several of them cannot be installed at all.
#
# apt checks the packages against the archive's signed index; it needs the architecture among
# dpkg's foreign ones (dpkg --add-architecture <arch>, then apt-get update).

set(target_root "${PROJECT_BINARY_DIR}/target-root")
set(target_packages libgmp-dev libgtest-dev)
set(unpacked_stamp "${target_root}/.unpacked")
if(NOT EXISTS "${unpacked_stamp}")
    set(download "${PROJECT_BINARY_DIR}/target-packages")
    file(REMOVE_RECURSE "${download}" "${target_root}")
    file(MAKE_DIRECTORY "${download}" "${target_root}")
    list(TRANSFORM target_packages APPEND ":${PHI_DEBIAN_ARCH}" OUTPUT_VARIABLE requested)
    execute_process(COMMAND apt-get download ${requested}
                    WORKING_DIRECTORY "${download}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "apt-get could not fetch ${requested}. The architecture must be one "
            "of dpkg's (sudo dpkg --add-architecture ${PHI_DEBIAN_ARCH} && sudo apt-get update).")
    endif()
    file(GLOB debs "${download}/*.deb")
    foreach(deb IN LISTS debs)
        execute_process(COMMAND dpkg-deb --extract "${deb}" "${target_root}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb could not unpack ${deb}")
        endif()
    endforeach()
    file(TOUCH "${unpacked_stamp}")
endif()
