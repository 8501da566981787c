// A test fixture with a stand-in host and the module loaded and entered.
// Every test ends by checking the host's ownership ledger: no fault, no
// string left holding a reference.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standin_host/module_path.h"
#include "standin_host/standin_host.h"

namespace plimox_test {

using standin::Arg;
using standin::CallResult;
using standin::Str;

// The host every suite test runs under: tracing, and guard pages so a read
// one byte past any string's text faults at once, in every build.
standin::Host::Options SuiteHostOptions();

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the module without running its entry.
  void LoadModule();
  // Runs the entry once more and forgets the trace so far.
  void Enter();

  CallResult Call(const std::string& method, const std::vector<Arg>& args);
  std::int32_t CallInteger(const std::string& method, const std::vector<Arg>& args);
  Str CallString(const std::string& method, const std::vector<Arg>& args);

  standin::Host host{SuiteHostOptions()};
  std::unique_ptr<standin::Module> module;
};

// Runs the test's entry only after the test has chosen which services to
// withhold: SetUp loads the module but leaves the entry to the test.
class UnenteredModuleTest : public ModuleTest {
 protected:
  void SetUp() override { LoadModule(); }
};

}  // namespace plimox_test
