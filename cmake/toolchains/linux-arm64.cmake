# Linux on 64-bit ARM (AArch64) with Debian's cross compiler
# (g++-aarch64-linux-gnu), whose C and C++ runtime for the target live in
# /usr/aarch64-linux-gnu. CMake takes the target's binutils (objdump for the
# binary checks) from the compiler's prefix. On any other machine the
# programs run under qemu-user (cmake/QemuEmulator.cmake); as a cross build,
# the tests build GoogleTest from source for the target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PLIMOX_TARGET_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${PLIMOX_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PLIMOX_TARGET_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PLIMOX_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
