// The call in progress on this thread, shared by Host::Call, which sets it
// up, and the services, which check the module's releases against it.
#pragma once

#include <set>

#include "host/plugin_abi.h"

namespace standin {

// Strings lent by value, ByRef old values the module may release (each once),
// and strings built meanwhile.
struct CallContext {
  std::multiset<HostString> lentByValue;
  std::multiset<HostString> releasable;
  std::set<HostString> built;
};

// This thread's call in progress, or null between calls.
CallContext*& CallInProgress();

}  // namespace standin
