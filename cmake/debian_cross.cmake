# The common part of the cross toolchains in cmake/cross/: a Linux target of Debian's, built with
# its cross compiler (g++-<triplet>) and run under its qemu-user emulator. Each file there sets
#   PHI_DEBIAN_ARCH       the architecture as Debian names it (armhf, s390x, ...)
#   PHI_TARGET_TRIPLET    the GNU triplet of its compiler and multiarch folders
#   CMAKE_SYSTEM_PROCESSOR
#   PHI_TARGET_EMULATOR   the qemu-user program, or nothing where the build machine runs the target
#   PHI_FILE_MACHINE      what `file` says of an executable of the target, before "statically linked"
#   PHI_EMULATOR_BOUNDS_ADDRESS_SPACE  where the emulator's -R works as an address-space limit
# and then includes this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PHI_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PHI_TARGET_TRIPLET}-g++)

# The target's GMP and GoogleTest come from Debian's packages of its architecture, unpacked into
# the build tree (cmake/debian_target_libraries.cmake): their multiarch folders under that root
# are searched, and the build machine's never.
set(CMAKE_LIBRARY_ARCHITECTURE ${PHI_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH "${CMAKE_BINARY_DIR}/target-root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable is static, tests included, so the emulator runs them without the target's
# dynamic loader or a library path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
if(PHI_TARGET_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${PHI_TARGET_EMULATOR})
endif()
