# 64-bit ARM Linux (aarch64).
set(PHI_DEBIAN_ARCH arm64)
set(PHI_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PHI_TARGET_EMULATOR qemu-aarch64)
set(PHI_FILE_MACHINE "ELF 64-bit LSB executable, ARM aarch64")
# Its programs load near address 0, so qemu-aarch64 -R works as an address-space limit.
set(PHI_EMULATOR_BOUNDS_ADDRESS_SPACE ON)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
