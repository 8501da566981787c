/*
 * Builds the module's path from the running program's own path, cut at the last separator, with
 * PLIMOX_MODULE_FILE appended. It does not check that the file exists.
 */
#include "standin_host/module_path.h"

#include <array>

#if defined(_WIN32)
#include <windows.h>
#else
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
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  std::string self(path.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::size_t slash = self.find_last_of('/');
#endif
  // "/opt/t/run" gives "/opt/t"; a path with no separator gives ".", the current directory.
  const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
#if defined(_WIN32)
  // LoadLibraryA wants backslashes in a full path.
  return folder + "\\" + PLIMOX_MODULE_FILE;
#else
  return folder + "/" + PLIMOX_MODULE_FILE;
#endif
}

}  // namespace standin
