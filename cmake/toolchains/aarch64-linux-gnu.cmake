# Cross-building for Linux on 64-bit ARM with Debian's cross compiler
# (apt-get install g++-aarch64-linux-gnu). The programs it builds run on an
# arm64 machine, or here under qemu-user (qemu-aarch64 PROGRAM).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Headers and libraries of the target only; programs (gzip, node, ...) of the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CMake run target programs (try_run, test discovery) under qemu-user.
find_program(VANTIX_QEMU_AARCH64 qemu-aarch64)
if(VANTIX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTIX_QEMU_AARCH64})
endif()
