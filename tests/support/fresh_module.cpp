/*
 * Gives a test its own copy of the built module and opens it. A failure travels as text:
 * PrivateModuleCopy stores the message, and FreshModule hands it on and opens nothing.
 */
#include "tests/support/fresh_module.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "standin_host/module.h"

#if defined(_WIN32)
#include <process.h>
#define PLIMOX_GETPID _getpid
#else
#include <unistd.h>
#define PLIMOX_GETPID getpid
#endif

namespace plimox_test {

standin::Host::Options SuiteHostOptions() {
  standin::Host::Options options;
  options.mode = standin::Host::Mode::Guarded;
  return options;
}

PrivateModuleCopy::PrivateModuleCopy() {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> copies{0};
  // The process id separates test programs running at once, and the counter separates copies
  // within one: process 812 makes plimox-module-812-0, then plimox-module-812-1.
  const fs::path folder = fs::temp_directory_path() / ("plimox-module-" + std::to_string(PLIMOX_GETPID()) + "-" +
                                                       std::to_string(copies.fetch_add(1)));
  const fs::path original = standin::DefaultModulePath();
  const fs::path copy = folder / original.filename();
  std::error_code failed;
  fs::create_directories(folder, failed);
  // Both steps share one error code, so the message below reports whichever failed.
  if (!failed) {
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing, failed);
  }
  if (failed) {
    error_ = "cannot copy " + original.string() + " to " + copy.string() + ": " + failed.message();
  }
  folder_ = folder.string();
  path_ = copy.string();
}

PrivateModuleCopy::~PrivateModuleCopy() {
  // With an error code, a folder that cannot be removed stays behind instead of throwing from a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

FreshModule::FreshModule(std::string* error) {
  *error = copy_.error();
  if (error->empty()) {
    module_ = standin::Module::Open(copy_.path(), error);
  }
}

// The module is closed before its file goes: a loaded file cannot be removed
// everywhere.
FreshModule::~FreshModule() { module_.reset(); }

}  // namespace plimox_test
