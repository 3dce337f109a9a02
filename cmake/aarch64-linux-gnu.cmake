# Cross build for 64-bit ARM Linux with Debian's aarch64 cross compiler and the arm64 libraries of
# a multiarch system (libgmp-dev:arm64, libgtest-dev:arm64), run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The target's headers, libraries and CMake packages sit in the multiarch folders
# (/usr/include/aarch64-linux-gnu, /usr/lib/aarch64-linux-gnu), which CMake then searches instead
# of the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Every executable is static, tests included, so the emulator runs them without the target's
# dynamic loader or a library path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
