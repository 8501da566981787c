#include "bench/harness.h"

#include <map>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/plain_loop.h"
#include "standin_host/module.h"

namespace bench {
namespace {

struct Loaded {
  std::unique_ptr<standin::Host> host;
  std::unique_ptr<standin::Module> module;
  FieldMethods methods;
  std::map<std::string, std::unique_ptr<Source>> sources;
};
Loaded gLoaded;

template <class Fn>
Fn MethodNamed(const char* name, std::string* error) {
  const MethodDefinition* method = gLoaded.host->FindMethod(name);
  if (method == nullptr) {
    *error += std::string(error->empty() ? "" : "; ") + "the module registered no " + name;
    return nullptr;
  }
  // The host records each method as a const data pointer; calling it takes a function pointer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-type-const-cast)
  return reinterpret_cast<Fn>(const_cast<void*>(method->function));
}

// The stand-in host's strings come from malloc. 32-bit glibc maps every
// block of more than 512 KiB afresh and unmaps it when it is freed, so in that
// build alone a call returning a long field paid a page fault for each 4 KiB
// of the copy, several times the scan; 64-bit glibc raises its threshold
// after the first such free and keeps the memory. The 32-bit build keeps
// freed memory here too, so that a row's host calls cost alike on both
// builds, and its multiple tells how the scan compares. Module and baseline
// make the same calls either way.
void KeepFreedMemory() {
#if defined(__GLIBC__)
  if constexpr (sizeof(void*) == 4) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
#endif
}

}  // namespace

bool LoadModule(std::string* error) {
  KeepFreedMemory();
  gLoaded.host =
      std::make_unique<standin::Host>(standin::Host::Options{.trace = false, .mode = standin::Host::Mode::Fast});
  gLoaded.module = standin::Module::Open(standin::DefaultModulePath(), error);
  if (gLoaded.module == nullptr || !gLoaded.host->RunEntry(*gLoaded.module)) {
    if (error->empty()) {
      *error = "the module has no entry";
    }
    return false;
  }
  FieldMethods& m = gLoaded.methods;
  m.countFields = MethodNamed<StringStringToIntFn>("Plimox_CountFields", error);
  m.nthField = MethodNamed<StringStringIntToStringFn>("Plimox_NthField", error);
  m.nextField = MethodNamed<FieldWalkFn>("Plimox_NextField", error);
  m.backField = MethodNamed<FieldWalkFn>("Plimox_BackField", error);
  BindPlainLoop();
  return error->empty();
}

void UnloadModule() {
  gLoaded.sources.clear();
  gLoaded.module.reset();
  gLoaded.host.reset();
}

const FieldMethods& ModuleMethods() { return gLoaded.methods; }

const FieldMethods& PlainLoopMethods() {
  static const FieldMethods kPlain = {PlainCountFields, PlainNthField, PlainNextField, PlainBackField};
  return kPlain;
}

standin::Host& HostOf() { return *gLoaded.host; }

void Release(HostString str) { gLoaded.host->Release(str); }

const Source& SourceOf(const Case& c) {
  auto& slot = gLoaded.sources[c.Key()];
  if (!slot) {
    slot = std::make_unique<Source>();
    slot->text = gLoaded.host->Make(c.make(c.size), 7);
    slot->separator = gLoaded.host->Make(c.separator);
    slot->bytes = BytesOf(slot->text.handle());
    slot->sep = BytesOf(slot->separator.handle());
  }
  return *slot;
}

std::function<const Source&()> LazySource(const Case& c) {
  return [c, cached = std::make_shared<const Source*>(nullptr)]() -> const Source& {
    if (*cached == nullptr) {
      *cached = &SourceOf(c);
    }
    return **cached;
  };
}

}  // namespace bench
