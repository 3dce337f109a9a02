# 32-bit little-endian MIPS Linux.
set(PHI_DEBIAN_ARCH mipsel)
set(PHI_TARGET_TRIPLET mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(PHI_TARGET_EMULATOR qemu-mipsel)
set(PHI_FILE_MACHINE "ELF 32-bit LSB executable, MIPS")
# Its programs load near address 0, so qemu-mipsel -R works as an address-space limit.
set(PHI_EMULATOR_BOUNDS_ADDRESS_SPACE ON)
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
