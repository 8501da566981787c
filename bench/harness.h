// The module under measurement: loaded into the stand-in host in its fast
// mode (plain allocations, no trace, no ledger), its four field methods
// called through the records it registered, as the host calls them. The
// sources live in that host as host strings, made once a case and kept, so
// the module and its baselines read the very same bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bench/cases.h"
#include "host/plugin_abi.h"
#include "standin_host/standin_host.h"

namespace bench {

// The four field methods of one implementation: the module's, or the plain
// loop's with the same signatures.
struct FieldMethods {
  StringStringToIntFn countFields = nullptr;
  StringStringIntToStringFn nthField = nullptr;
  FieldWalkFn nextField = nullptr;
  FieldWalkFn backField = nullptr;
};

// Loads the module from beside this program; false, with the reason in
// `error`, when it cannot, or when a field method is missing.
bool LoadModule(std::string* error);
void UnloadModule();

const FieldMethods& ModuleMethods();
const FieldMethods& PlainLoopMethods();

// The stand-in host the module is loaded into.
standin::Host& HostOf();

// Gives a string the caller got from a method back to the host.
void Release(HostString str);

struct Source {
  standin::Str text;
  standin::Str separator;
  std::string_view bytes;
  std::string_view sep;
};

// The case's source and separator as host strings, made at the first ask.
const Source& SourceOf(const Case& c);

// SourceOf for a timed row: the source is looked up once, at the first run,
// so no run pays for the lookup (a case's name and a map search cost about
// as much as a short field's scan).
std::function<const Source&()> LazySource(const Case& c);

}  // namespace bench
