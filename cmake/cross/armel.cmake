# 32-bit ARM Linux with software floating point (ARMv5T).
set(PHI_DEBIAN_ARCH armel)
set(PHI_TARGET_TRIPLET arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR armv5tel)
set(PHI_TARGET_EMULATOR qemu-arm)
set(PHI_FILE_MACHINE "ELF 32-bit LSB executable, ARM")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
