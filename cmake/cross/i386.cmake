# 32-bit x86 Linux, which an x86-64 kernel with 32-bit support runs as it is: no emulator.
set(PHI_DEBIAN_ARCH i386)
set(PHI_TARGET_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PHI_TARGET_EMULATOR )
set(PHI_FILE_MACHINE "ELF 32-bit LSB executable, Intel 80386")
include(${CMAKE_CURRENT_LIST_DIR}/../debian_cross.cmake)
