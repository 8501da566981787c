# Windows builds made on Linux run their programs (the tests, and GoogleTest's
# listing of them) under Wine: the 64-bit loader for x64, the 32-bit one for
# x86, each in a prefix of the build folder's own, so no run shares state with
# another build or with the user's ~/.wine. CMAKE_CROSSCOMPILING_EMULATOR is
# set before any target exists, so every add_test and gtest_discover_tests of
# a program goes through it.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows" OR CMAKE_HOST_WIN32 OR CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(PLIMOX_WINE NAMES wine64 PATHS /usr/lib/wine DOC "Wine's 64-bit loader")
  set(PLIMOX_WINEARCH win64)
else()
  # Debian's /usr/bin/wine falls back to wine64 when wine32 is missing, which
  # cannot run a 32-bit prefix: ask for the 32-bit loader itself.
  find_program(PLIMOX_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH DOC "Wine's 32-bit loader")
  set(PLIMOX_WINEARCH win32)
endif()

if(NOT PLIMOX_WINE)
  message(WARNING "No Wine loader for ${PLIMOX_WINEARCH} found: the tests of this build will not run here")
  return()
endif()

set(PLIMOX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
# Listing the tests at build time would start Wine from the build, several at
# once on a prefix still being made; list them when ctest starts instead.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
