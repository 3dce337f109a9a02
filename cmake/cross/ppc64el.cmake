# 64-bit little-endian POWER Linux (POWER8 and later).
set(PHI_DEBIAN_ARCH ppc64el)
set(PHI_TARGET_TRIPLET powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(PHI_TARGET_EMULATOR qemu-ppc64le)
set(PHI_FILE_MACHINE "ELF 64-bit LSB executable, 64-bit PowerPC or cisco 7500, OpenPOWER ELF V2 ABI")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
