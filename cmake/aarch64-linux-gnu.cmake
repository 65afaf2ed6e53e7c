# Cross-build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; the
# test programs run under qemu-user (qemu-aarch64) with the cross sysroot.
# The kernel takes its portable path there (no x86 path is compiled).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QUORVEL_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(QUORVEL_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUORVEL_QEMU_AARCH64} -L /usr/${triple})
endif()
