# 32-bit ARM Linux with hardware floating point (ARMv7).
set(PHI_DEBIAN_ARCH armhf)
set(PHI_TARGET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(PHI_TARGET_EMULATOR qemu-arm)
set(PHI_FILE_MACHINE "ELF 32-bit LSB executable, ARM")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
