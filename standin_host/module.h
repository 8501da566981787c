// Module: the module file, opened through the OS loader the way the host
// opens it, and where the built module lies.
#pragma once

#include <memory>
#include <string>

#include "host/plugin_abi.h"

namespace standin {

// The module file in the running program's own folder.
std::string DefaultModulePath();

// The module file, opened through the OS loader and closed on destruction.
class Module {
 public:
  // Empty `error` on success; otherwise the loader's message.
  static std::unique_ptr<Module> Open(const std::string& path, std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  Module(Module&&) = delete;
  Module& operator=(Module&&) = delete;

  // REALPluginMain, or null when the module lacks it.
  using EntryFn = void (*)(HostResolver);
  [[nodiscard]] EntryFn Entry() const { return entry_; }

 private:
  Module() = default;
  void* handle_ = nullptr;
  EntryFn entry_ = nullptr;
};

}  // namespace standin
