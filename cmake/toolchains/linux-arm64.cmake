# Linux on 64-bit ARM (AArch64). Debian's GCC cross compiler for AArch64
# cannot be installed beside g++-multilib, which the linux-x86 preset needs
# (the packages conflict), so clang compiles for the target instead, with the
# AArch64 C and C++ runtime of Debian's cross packages (libstdc++-12-dev-
# arm64-cross and what it pulls in, all in /usr/aarch64-linux-gnu and
# /usr/lib/gcc-cross) and the target's binutils (binutils-aarch64-linux-gnu:
# the linker clang calls, and the objdump of the binary checks). On any other
# machine the programs run under qemu-user (cmake/QemuEmulator.cmake); as a
# cross build, the tests build GoogleTest from source for the target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PLIMOX_TARGET_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${PLIMOX_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${PLIMOX_TARGET_TRIPLE})
foreach(tool ar ranlib strip objdump objcopy nm readelf)
  string(TOUPPER ${tool} variable)
  set(CMAKE_${variable} /usr/bin/${PLIMOX_TARGET_TRIPLE}-${tool} CACHE FILEPATH "The target's ${tool}")
endforeach()

# Debian's GCC links with --as-needed, clang does not: without it the module
# would name libm.so.6, which clang adds to every C++ link, though it uses
# nothing from it.
set(CMAKE_MODULE_LINKER_FLAGS_INIT -Wl,--as-needed)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -Wl,--as-needed)
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--as-needed)

set(CMAKE_FIND_ROOT_PATH /usr/${PLIMOX_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
