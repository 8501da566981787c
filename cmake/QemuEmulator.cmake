# Linux builds for another processor (the linux-arm64 preset on an x86-64
# machine) run their programs, the tests and GoogleTest's listing of them,
# under Debian's qemu-user, which loads each program's libraries from the
# target's runtime folder (/usr/TRIPLE, where Debian's cross packages
# put it). CMAKE_CROSSCOMPILING_EMULATOR is set before any target exists, so
# every add_test and gtest_discover_tests of a program goes through it.
if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT PLIMOX_TARGET_TRIPLE
   OR CMAKE_CROSSCOMPILING_EMULATOR OR CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL CMAKE_SYSTEM_PROCESSOR)
  return()
endif()

find_program(PLIMOX_QEMU NAMES qemu-${CMAKE_SYSTEM_PROCESSOR} qemu-${CMAKE_SYSTEM_PROCESSOR}-static
  DOC "qemu-user for ${CMAKE_SYSTEM_PROCESSOR}")
if(NOT PLIMOX_QEMU)
  message(WARNING "No qemu-${CMAKE_SYSTEM_PROCESSOR} found (package qemu-user): the tests of this build will not run here")
  return()
endif()

set(PLIMOX_QEMU_SYSROOT /usr/${PLIMOX_TARGET_TRIPLE} CACHE PATH "The target's runtime folder that qemu-user loads libraries from")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PLIMOX_QEMU} -L ${PLIMOX_QEMU_SYSROOT})
