# Windows with Debian's mingw-w64 cross compilers, in their posix-threads form
# so the C++ runtime has std::mutex for the stand-in host and GoogleTest. The
# including toolchain sets CMAKE_SYSTEM_PROCESSOR and PLIMOX_TARGET_TRIPLE. The
# tests run under Wine (cmake/WineEmulator.cmake).
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${PLIMOX_TARGET_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLIMOX_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PLIMOX_TARGET_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLIMOX_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs carry their C and C++ runtime (and winpthread) inside, so
# Wine needs no DLL of the toolchain's beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
