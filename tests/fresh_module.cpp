/*
 * Copies the built module to a temporary file of its own, opens that copy, and on destruction
 * drops the module and deletes the file.
 */
#include "tests/fresh_module.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "standin_host/module_path.h"

#if defined(_WIN32)
#include <process.h>
#define PLIMOX_PID _getpid()
#else
#include <unistd.h>
#define PLIMOX_PID getpid()
#endif

namespace plimox_test {
namespace {
std::atomic<int> gCopies{0};
}  // namespace

FreshModule::FreshModule(std::string* error) {
  namespace fs = std::filesystem;
  const fs::path built(standin::DefaultModulePath());
  // Process 812's first two copies are numbered 812-0 and 812-1, so neither parallel test programs
  // nor threads collide.
  const fs::path copy = fs::temp_directory_path() / ("plimox-fresh-" + std::to_string(PLIMOX_PID) + "-" +
                                                     std::to_string(gCopies++) + built.extension().string());
  std::error_code failed;
  fs::copy_file(built, copy, fs::copy_options::overwrite_existing, failed);
  if (failed) {
    *error = "cannot copy " + built.string() + " to " + copy.string() + ": " + failed.message();
    // `path_` stays empty, so the destructor has no file to remove.
    return;
  }
  path_ = copy.string();
  module_ = standin::Module::Open(path_, error);
}

FreshModule::~FreshModule() {
  // Before the removal, since Windows won't delete a loaded library.
  module_.reset();
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
}

}  // namespace plimox_test
