# The module: plimox_core holds every method and builder (linked by the module
# and by the tests that call internals directly); PlimoxPlugIn is the shared
# library the host loads, exporting REALPluginMain alone.

set(PLIMOX_MODULE_NAME PlimoxPlugIn_001)

add_library(plimox_core STATIC
  host/byte_span.cpp
  host/host_services.cpp
  host/method_table.cpp
  text/builders.cpp
  text/byte_access.cpp
  text/trim.cpp
  fields/separator_scan.cpp
  fields/separator_scan_serial.cpp
  fields/serial_count.cpp
  fields/separator_scan_sse2.cpp
  fields/separator_scan_avx2.cpp
  fields/separator_scan_neon.cpp
  fields/scan_cpu.cpp
  fields/count_fields.cpp
  fields/nth_field.cpp
  fields/field_walk.cpp
)
target_include_directories(plimox_core PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(plimox_core PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
# The module runs inside the host's process: no exceptions, no RTTI. The
# decoy modules of the binary checks are built the same way.
add_library(plimox_module_options INTERFACE)
target_compile_options(plimox_module_options INTERFACE $<$<NOT:$<CXX_COMPILER_ID:MSVC>>:-fno-exceptions -fno-rtti>)
target_link_libraries(plimox_core PRIVATE plimox_warnings plimox_module_options)

add_library(PlimoxPlugIn MODULE host/plugin_main.cpp)
target_link_libraries(PlimoxPlugIn PRIVATE plimox_core plimox_warnings plimox_module_options)
set_target_properties(PlimoxPlugIn PROPERTIES
  OUTPUT_NAME ${PLIMOX_MODULE_NAME}
  PREFIX ""
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

if(WIN32)
  set_target_properties(PlimoxPlugIn PROPERTIES SUFFIX ".DLL")
  # The .def file names the export directory and pins REALPluginMain, plain
  # and undecorated, at ordinal 1. The C and C++ runtime (and winpthread)
  # are linked in, so the module imports system DLLs alone.
  target_sources(PlimoxPlugIn PRIVATE ${PROJECT_SOURCE_DIR}/host/exports.def)
  if(MINGW)
    target_link_options(PlimoxPlugIn PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--no-undefined)
  endif()
else()
  set_target_properties(PlimoxPlugIn PROPERTIES SUFFIX ".so")
  # The version script keeps every other symbol local, including any the
  # static runtime would bring in.
  target_link_options(PlimoxPlugIn PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/host/exports.map
    -static-libstdc++ -static-libgcc)
  # An instrumented module leaves the sanitizer and fuzzer runtimes to the
  # program that loads it.
  if(NOT PLIMOX_SANITIZE AND NOT PLIMOX_BUILD_FUZZERS)
    target_link_options(PlimoxPlugIn PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET PlimoxPlugIn APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/host/exports.map)
endif()

# Whole-module optimisation: the field methods call across files for every
# field (string accessors, builders, host-service wrappers, the scan), and
# inlining those calls took about a third off a field walk's time. GCC only,
# whose fat LTO objects keep plimox_core linkable into the programs that are
# not optimised this way (the tests); off in Debug builds and wherever the
# toolchain cannot do it.
option(PLIMOX_MODULE_IPO "Optimise the module across its files (link-time optimisation)" ON)
if(PLIMOX_MODULE_IPO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT plimox_ipo_supported OUTPUT plimox_ipo_output LANGUAGES CXX)
  if(plimox_ipo_supported)
    foreach(target plimox_core PlimoxPlugIn)
      set_target_properties(${target} PROPERTIES
        INTERPROCEDURAL_OPTIMIZATION_RELEASE ON
        INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON
        INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL ON)
    endforeach()
    target_compile_options(plimox_core PRIVATE $<$<NOT:$<CONFIG:Debug>>:-ffat-lto-objects>)
  endif()
endif()

# The reference engine's count loop starts a cache line however the rest of
# the module moves (see serial_count.cpp): link-time optimisation would
# inline it into its callers and place it anew.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set_source_files_properties(fields/serial_count.cpp PROPERTIES
    COMPILE_OPTIONS "-fno-lto;-falign-loops=64;-falign-jumps=64")
endif()

# Every target that is only jumped to starts a 32-byte boundary, and so does
# every loop: the tops of the byte loops inlined all over the module are such
# targets, and a loop of up to 32 bytes then lies in one 64-byte line however
# the code around it moves. At GCC's default (8 or 16 bytes), a change to one
# method moved the near search's byte loop in the vector engines across a
# line, at 1.7 times its time over the same text. The padding is never run
# (nothing falls through into it) and makes the module about 7% larger.
# Functions start a 64-byte line, so that a function's loops lie on lines
# the same way whatever the code before it: a change that grew an earlier
# function by 32 bytes moved the whole near search half a line along in the
# Windows x64 DLL, the same code otherwise, and its walks over long
# separators went from 1.05x to 1.55x of the plain loop's time.
# GCC only: the builds that ship are GCC's, and the module links with the
# same options, as link-time optimisation compiles it again there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(plimox_core PRIVATE -falign-functions=64 -falign-loops=32 -falign-jumps=32)
  target_link_options(PlimoxPlugIn PRIVATE -falign-functions=64 -falign-loops=32 -falign-jumps=32)
endif()

# The AVX2 scan engine on Windows: GCC cannot align the stack to 32 bytes
# there, so any wide register it spills must be moved unaligned.
if(MINGW)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-Wa,-muse-unaligned-vector-move plimox_unaligned_vector_moves)
  if(plimox_unaligned_vector_moves)
    target_compile_options(plimox_core PRIVATE -Wa,-muse-unaligned-vector-move)
    # Link-time optimisation assembles the module again when it links.
    target_link_options(PlimoxPlugIn PRIVATE -Wa,-muse-unaligned-vector-move)
  endif()
endif()
