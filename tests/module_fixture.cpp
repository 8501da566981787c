#include "tests/module_fixture.h"

#include <atomic>
#include <filesystem>
#include <system_error>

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
  options.guardPages = true;
  return options;
}

void ModuleTest::SetUp() {
  LoadModule();
  Enter();
}

void ModuleTest::LoadModule() {
  std::string error;
  module = standin::Module::Open(modulePath, &error);
  ASSERT_NE(module, nullptr) << error;
  ASSERT_NE(module->Entry(), nullptr) << "the module lacks REALPluginMain";
}

void ModuleTest::Enter() {
  ASSERT_TRUE(host.RunEntry(*module));
  // Drops what the entry itself did, so ServiceCalls and Lookups report only later events.
  host.ClearTrace();
}

void ExpectCleanLedger(const standin::Host& host) {
  EXPECT_THAT(host.Violations(), ::testing::IsEmpty());
  EXPECT_THAT(host.Leaks(), ::testing::IsEmpty());
}

// Strings local to the test body are already released here, so any leak reported is a reference
// still held elsewhere.
void ModuleTest::TearDown() { ExpectCleanLedger(host); }

CallResult ModuleTest::Call(const std::string& method, const std::vector<Arg>& args) {
  std::string error;
  auto result = host.Call(method, args, &error);
  EXPECT_TRUE(result.has_value()) << error;
  // After a failed call the empty result lets the test go on; CallInteger and CallString then
  // report a second failure.
  return result ? std::move(*result) : CallResult{};
}

std::int32_t ModuleTest::CallInteger(const std::string& method, const std::vector<Arg>& args) {
  CallResult result = Call(method, args);
  EXPECT_TRUE(result.integer.has_value()) << method << " gave no Integer";
  return result.integer.value_or(-999999);
}

Str ModuleTest::CallString(const std::string& method, const std::vector<Arg>& args) {
  CallResult result = Call(method, args);
  EXPECT_TRUE(result.string.has_value()) << method << " gave no String";
  return result.string ? std::move(*result.string) : Str();
}

std::vector<std::string> ModuleTest::ServiceCalls() const {
  std::vector<std::string> calls;
  for (const standin::TraceEvent& event : host.Trace()) {
    if (event.kind == standin::TraceEvent::Kind::Call) {
      calls.push_back(event.text);
    }
  }
  return calls;
}

// Lists lookups since the trace was last cleared, in order and with repeats kept.
std::vector<std::string> ModuleTest::Lookups() const {
  std::vector<std::string> lookups;
  for (const standin::TraceEvent& event : host.Trace()) {
    if (event.kind == standin::TraceEvent::Kind::Lookup) {
      lookups.push_back(event.text);
    }
  }
  return lookups;
}

PrivateModuleCopy::PrivateModuleCopy() {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> copies{0};
  // The process id separates parallel test runs and the counter separates copies within one:
  // process 412 gets plimox-module-412-0, then plimox-module-412-1.
  const fs::path folder = fs::temp_directory_path() / ("plimox-module-" + std::to_string(PLIMOX_GETPID()) + "-" +
                                                       std::to_string(copies.fetch_add(1)));
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path original = standin::DefaultModulePath();
  const fs::path copy = folder / original.filename();
  // Copying after a failed folder creation would overwrite the first error, the one worth
  // reporting.
  if (!error) {
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
  }
  EXPECT_FALSE(error) << "cannot copy " << original << " to " << copy << ": " << error.message();
  folder_ = folder.string();
  path_ = copy.string();
}

PrivateModuleCopy::~PrivateModuleCopy() {
  std::error_code error;
  // The error_code overload reports a failed removal without throwing from the destructor; the
  // result is ignored.
  std::filesystem::remove_all(folder_, error);
}

}  // namespace plimox_test
