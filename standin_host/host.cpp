// The host's lifetime, the one current host the services find, and what the
// module registered.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "standin_host/standin_host.h"

namespace standin {
namespace {

std::atomic<Host*> gCurrent{nullptr};

}  // namespace

Host& Host::Current() {
  Host* host = gCurrent.load();
  if (host == nullptr) {
    (void)std::fputs("stand-in host: a service was called with no host current\n", stderr);
    std::abort();
  }
  return *host;
}

Host::Host() : Host(Options{}) {}

Host::Host(Options options) : options_(options) {
  Host* expected = nullptr;
  if (!gCurrent.compare_exchange_strong(expected, this)) {
    (void)std::fputs("stand-in host: only one host may be current at a time\n", stderr);
    std::abort();
  }
}

Host::~Host() {
  gCurrent.store(nullptr);
  // A guarded string's pages go with its state; a plain buffer is ours to free.
  for (auto& [record, state] : strings_) {
    if (!state.guarded) {
      delete[] record->buffer;
    }
    delete record;
  }
}

// A member, not static: the module resolves its services through this host, which must be current.
bool Host::RunEntry(const Module& module) {  // NOLINT(readability-convert-member-functions-to-static)
  if (module.Entry() == nullptr) {
    return false;
  }
  module.Entry()(&Host::Resolve);
  return true;
}

const MethodDefinition* Host::FindMethod(std::string_view name) const {
  std::lock_guard lock(mutex_);
  // The latest registration of a name wins.
  const auto found = std::find_if(registered_.rbegin(), registered_.rend(), [name](const MethodDefinition* method) {
    return MethodNameOf(method->declaration) == name;
  });
  return found == registered_.rend() ? nullptr : *found;
}

std::vector<std::string> Host::MethodNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const MethodDefinition* method : registered_) {
    std::string name = MethodNameOf(method->declaration);
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace standin
