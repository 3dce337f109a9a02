# 64-bit IBM Z Linux: big-endian.
set(PHI_DEBIAN_ARCH s390x)
set(PHI_TARGET_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PHI_TARGET_EMULATOR qemu-s390x)
set(PHI_FILE_MACHINE "ELF 64-bit MSB executable, IBM S/390")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
