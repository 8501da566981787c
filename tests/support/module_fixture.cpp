/*
 * Takes a test through load, entry, calls and a final ledger check. Call passes the method and
 * arguments to the host, and CallInteger and CallString each pick one kind of result from what it
 * returns. ServiceCalls and Lookups split the host's single trace by event kind, keeping its
 * order.
 */
#include "tests/support/module_fixture.h"

namespace plimox_test {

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
  // Drops what the entry itself traced, so a test's expectations cover its own calls.
  host.ClearTrace();
}

void ExpectCleanLedger(const standin::Host& host) {
  EXPECT_THAT(host.Violations(), ::testing::IsEmpty());
  EXPECT_THAT(host.Leaks(), ::testing::IsEmpty());
}

// Runs once the test body's local Str values are destroyed, while host and module still exist.
void ModuleTest::TearDown() { ExpectCleanLedger(host); }

CallResult ModuleTest::Call(const std::string& method, const std::vector<Arg>& args) {
  std::string error;
  auto result = host.Call(method, args, &error);
  EXPECT_TRUE(result.has_value()) << error;
  // EXPECT_TRUE does not return, so an absent result must not be dereferenced here; the empty
  // CallResult makes the typed helpers fail too.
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

std::vector<std::string> ModuleTest::Lookups() const {
  std::vector<std::string> lookups;
  for (const standin::TraceEvent& event : host.Trace()) {
    if (event.kind == standin::TraceEvent::Kind::Lookup) {
      lookups.push_back(event.text);
    }
  }
  return lookups;
}

}  // namespace plimox_test
