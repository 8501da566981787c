# The release: `cmake --install` (component "module") and CPack put the module
# file, the method reference and the license side by side in one archive per
# platform, named PlimoxPlugIn-VERSION-PLATFORM (.tar.gz on Linux, .zip on
# Windows). scripts/release puts the five platforms into one archive.

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(release_archive ZIP)
  set(release_platform windows)
  set(release_wide x64)
else()
  set(release_archive TGZ)
  string(TOLOWER ${CMAKE_SYSTEM_NAME} release_platform)
  set(release_wide x86-64)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(release_arch arm64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(release_arch ${release_wide})
else()
  set(release_arch x86)
endif()
set(PLIMOX_PLATFORM ${release_platform}-${release_arch} CACHE STRING "Platform name in the release archive's name")

# The method reference: its own file where the project has one, else the README
# that carries it.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/methods.md)
  set(PLIMOX_REFERENCE ${PROJECT_SOURCE_DIR}/docs/methods.md)
else()
  set(PLIMOX_REFERENCE ${PROJECT_SOURCE_DIR}/README.md)
endif()

# A MODULE library installs as a LIBRARY on every platform, the DLL included.
install(TARGETS PlimoxPlugIn LIBRARY DESTINATION . COMPONENT module)
install(FILES ${PLIMOX_REFERENCE} ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT module)

set(CPACK_PACKAGE_NAME PlimoxPlugIn)
set(CPACK_PACKAGE_VENDOR "the PlimoxPlugIn developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Byte, trim and field methods for the host's BASIC-dialect language")
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${PLIMOX_PLATFORM})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ${release_archive})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The release modules carry no symbol table or debug information; the build
# tree keeps both for the checks and the debugger.
set(CPACK_STRIP_FILES ON)
# The archive holds the module component alone: no tool, test or library
# another part of the build may install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};module;/")
include(CPack)
