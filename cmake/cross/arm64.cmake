# 64-bit ARM Linux (aarch64).
set(PHI_DEBIAN_ARCH arm64)
set(PHI_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PHI_TARGET_EMULATOR qemu-aarch64)
set(PHI_FILE_MACHINE "ELF 64-bit LSB executable, ARM aarch64")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
