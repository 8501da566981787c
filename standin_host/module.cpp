/*
 * Finds the module file beside the running program, loads it and looks up REALPluginMain. Open
 * creates the Module before loading, so once handle_ is set the destructor closes the library. The
 * Module must outlive every use of its entry point and of other code in the library. A failed load
 * gives null and a message in error, while a library without the entry point still opens, with
 * Entry() null.
 */
#include "standin_host/module.h"

#include <array>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace standin {

std::string DefaultModulePath() {
  std::array<char, 4096> path{};
#if defined(_WIN32)
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::string self(path.data(), length);
  const std::size_t slash = self.find_last_of("\\/");
#else
  // readlink writes no terminating zero, so the returned length bounds the string. On failure (-1)
  // the path is empty, no slash is found and the folder becomes ".".
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  std::string self(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::size_t slash = self.find_last_of('/');
#endif
  const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
#if defined(_WIN32)
  // LoadLibraryA wants backslashes in a full path.
  return folder + "\\" + PLIMOX_MODULE_FILE;
#else
  return folder + "/" + PLIMOX_MODULE_FILE;
#endif
}

std::unique_ptr<Module> Module::Open(const std::string& path, std::string* error) {
  std::unique_ptr<Module> module(new Module());
#if defined(_WIN32)
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    *error = "cannot load " + path + ": Windows error " + std::to_string(GetLastError());
    return nullptr;
  }
  module->handle_ = handle;
  // The loader hands the entry point back as a data pointer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  module->entry_ = reinterpret_cast<EntryFn>(reinterpret_cast<void*>(GetProcAddress(handle, "REALPluginMain")));
#else
  // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a later call; RTLD_LOCAL
  // keeps the module's symbols from resolving those of libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    *error = "cannot load " + path + ": " + (message != nullptr ? message : "unknown loader error");
    return nullptr;
  }
  module->handle_ = handle;
  // The loader hands the entry point back as a data pointer.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  module->entry_ = reinterpret_cast<EntryFn>(dlsym(handle, "REALPluginMain"));
#endif
  error->clear();
  return module;
}

Module::~Module() {
#if defined(_WIN32)
  if (handle_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle_));
  }
#else
  if (handle_ != nullptr) {
    dlclose(handle_);
  }
#endif
}

}  // namespace standin
