# 64-bit little-endian MIPS Linux (the n64 ABI).
set(PHI_DEBIAN_ARCH mips64el)
set(PHI_TARGET_TRIPLET mips64el-linux-gnuabi64)
set(CMAKE_SYSTEM_PROCESSOR mips64)
set(PHI_TARGET_EMULATOR qemu-mips64el)
set(PHI_FILE_MACHINE "ELF 64-bit LSB executable, MIPS")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
