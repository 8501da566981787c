// The binary interface between the host and this module: the records the host
// reads, the string record the module reads, and the signatures of the host's
// services. Everything here is C layout; the stand-in host includes this file
// too, so both sides agree on one definition.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// HostStringRecord: the host's string. Every word is pointer width (32 bits on
// 32-bit targets, 64 on 64-bit). The module reads only `buffer` and `length`;
// the other two words belong to the host.
struct HostStringRecord {
  std::uintptr_t hostWord0;  // the host's (the stand-in keeps its reference count here)
  const char* buffer;        // the text starts at buffer[1]
  std::uintptr_t hostWord2;  // the host's
  std::intptr_t length;      // signed length in bytes; read as a 32-bit Integer
};

// HostString: the host's handle; null stands for the empty string.
using HostString = HostStringRecord*;

// MethodDefinition: one registered method. `setter` is null in every record of
// this module; `declaration` is the zero-terminated signature text the host
// parses to learn the parameter and result types.
struct MethodDefinition {
  const void* function;
  const void* setter;
  const char* declaration;
};

using HostResolver = void* (*)(const char* serviceName);

using RegisterPluginVersionFn = void (*)(std::int32_t version);
using PluginRegisterMethodFn = void (*)(const MethodDefinition* method);
using REALBuildStringFn = HostString (*)(const char* bytes, std::int32_t length);
using REALUnlockStringFn = void (*)(HostString str);
using REALGetStringEncodingFn = std::uint32_t (*)(HostString str);
using REALSetStringEncodingFn = void (*)(HostString str, std::uint32_t encoding);

// Method function shapes, one per declaration form the module registers.
// String = HostString, Integer = int32_t, ByRef = pointer to the caller's variable.
using StringIntIntToIntFn = std::int32_t (*)(HostString, std::int32_t, std::int32_t);
using StringIntToIntFn = std::int32_t (*)(HostString, std::int32_t);
using StringIntToStringFn = HostString (*)(HostString, std::int32_t);
using StringStringToIntFn = std::int32_t (*)(HostString, HostString);
using StringStringIntToStringFn = HostString (*)(HostString, HostString, std::int32_t);
using FieldWalkFn = void (*)(HostString, HostString, HostString*, std::int32_t*);
using StringToStringFn = HostString (*)(HostString);

// The entry the host calls after loading the module.
void REALPluginMain(HostResolver resolver);

}  // extern "C"

// The host reads these layouts directly: three words per method record, four
// per string record, each the width of a pointer.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);
static_assert(sizeof(MethodDefinition) == 3 * sizeof(void*));
static_assert(sizeof(MethodDefinition) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(offsetof(MethodDefinition, function) == 0);
static_assert(offsetof(MethodDefinition, setter) == sizeof(void*));
static_assert(offsetof(MethodDefinition, declaration) == 2 * sizeof(void*));
static_assert(sizeof(HostStringRecord) == 4 * sizeof(void*));
static_assert(offsetof(HostStringRecord, buffer) == sizeof(void*));
static_assert(offsetof(HostStringRecord, length) == 3 * sizeof(void*));
static_assert(sizeof(std::intptr_t) == sizeof(void*));
