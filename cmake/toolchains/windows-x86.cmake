# Windows x86 (i686-w64-mingw32).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PLIMOX_TARGET_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
