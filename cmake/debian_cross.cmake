# The cross toolchain for a Linux architecture of Debian's other than the build machine's, named by
# the cache variable PHI_DEBIAN_ARCH (each architecture's preset sets it): built with Debian's
# cross compiler (g++-<triplet>), run under its qemu-user emulator.

# Each architecture: its GNU triplet (of the compiler and the multiarch folders), its processor,
# the qemu-user program that runs it (none where the build machine runs it as it is), whether
# the emulator's -R works as an address-space limit there (only where the programs load near
# address 0; elsewhere they load above the tests' limits, or qemu-arm fails an assertion with
# it), where its GMP and GoogleTest come from (cmake/debian_target_libraries.cmake: `packages`,
# Debian 12's of the architecture; `source`, built here from Debian's source packages, for
# riscv64, which became a release architecture only with Debian 13), and what `file` says of
# its executables before "statically linked".
set(phi_arm64 aarch64-linux-gnu aarch64 qemu-aarch64 ON packages
    "ELF 64-bit LSB executable, ARM aarch64")
set(phi_armhf arm-linux-gnueabihf armv7l qemu-arm OFF packages "ELF 32-bit LSB executable, ARM")
set(phi_armel arm-linux-gnueabi armv5tel qemu-arm OFF packages "ELF 32-bit LSB executable, ARM")
set(phi_i386 i686-linux-gnu i686 none OFF packages "ELF 32-bit LSB executable, Intel 80386")
set(phi_mips64el mips64el-linux-gnuabi64 mips64 qemu-mips64el OFF packages
    "ELF 64-bit LSB executable, MIPS")
set(phi_mipsel mipsel-linux-gnu mips qemu-mipsel ON packages "ELF 32-bit LSB executable, MIPS")
set(phi_ppc64el powerpc64le-linux-gnu ppc64le qemu-ppc64le OFF packages
    "ELF 64-bit LSB executable, 64-bit PowerPC or cisco 7500, OpenPOWER ELF V2 ABI")
set(phi_riscv64 riscv64-linux-gnu riscv64 qemu-riscv64 ON source
    "ELF 64-bit LSB executable, UCB RISC-V")
set(phi_s390x s390x-linux-gnu s390x qemu-s390x OFF packages "ELF 64-bit MSB executable, IBM S/390")

if(NOT DEFINED phi_${PHI_DEBIAN_ARCH})
    message(FATAL_ERROR "PHI_DEBIAN_ARCH is '${PHI_DEBIAN_ARCH}', not one of arm64, armhf, armel, "
                        "i386, mips64el, mipsel, ppc64el, riscv64, s390x")
endif()
# The compiler checks' own projects read this file again, and need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PHI_DEBIAN_ARCH)
list(GET phi_${PHI_DEBIAN_ARCH} 0 PHI_TARGET_TRIPLET)
list(GET phi_${PHI_DEBIAN_ARCH} 1 CMAKE_SYSTEM_PROCESSOR)
list(GET phi_${PHI_DEBIAN_ARCH} 2 phi_emulator)
list(GET phi_${PHI_DEBIAN_ARCH} 3 PHI_EMULATOR_BOUNDS_ADDRESS_SPACE)
list(GET phi_${PHI_DEBIAN_ARCH} 4 PHI_TARGET_LIBRARIES)
list(GET phi_${PHI_DEBIAN_ARCH} 5 PHI_FILE_MACHINE)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${PHI_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PHI_TARGET_TRIPLET}-g++)

# The target's GMP and GoogleTest come from Debian's packages of its architecture, unpacked into
# the build tree (cmake/debian_target_libraries.cmake), or are built in it: the multiarch folders
# under that root are searched, and the build machine's never.
set(CMAKE_LIBRARY_ARCHITECTURE ${PHI_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH "${CMAKE_BINARY_DIR}/target-root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable is static, tests included, so the emulator runs them without the target's
# dynamic loader or a library path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
if(NOT phi_emulator STREQUAL "none")
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${phi_emulator})
endif()
