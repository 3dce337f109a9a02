# 32-bit little-endian MIPS Linux.
set(PHI_DEBIAN_ARCH mipsel)
set(PHI_TARGET_TRIPLET mipsel-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR mips)
set(PHI_TARGET_EMULATOR qemu-mipsel)
set(PHI_FILE_MACHINE "ELF 32-bit LSB executable, MIPS")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
