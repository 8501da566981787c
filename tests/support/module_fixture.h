// A test fixture with a stand-in host and the module loaded and entered.
// Every test ends by checking the host's ownership ledger: no fault, no
// string left holding a reference.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "standin_host/module.h"
#include "standin_host/standin_host.h"
#include "tests/support/fresh_module.h"

namespace plimox_test {

using standin::Arg;
using standin::CallResult;
using standin::Str;

// The checks every ModuleTest ends with: the host found no ownership fault and
// no string still holds a reference.
void ExpectCleanLedger(const standin::Host& host);

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the module at `modulePath` without running its entry.
  void LoadModule();
  // Runs the entry once more and forgets the trace so far.
  void Enter();

  CallResult Call(const std::string& method, const std::vector<Arg>& args);
  std::int32_t CallInteger(const std::string& method, const std::vector<Arg>& args);
  Str CallString(const std::string& method, const std::vector<Arg>& args);

  // The service calls of the trace, without the look-ups: what a method asks
  // of the host whether or not its services were found before.
  std::vector<std::string> ServiceCalls() const;
  // The look-ups of the trace, in order.
  std::vector<std::string> Lookups() const;

  std::string modulePath = standin::DefaultModulePath();
  standin::Host host{SuiteHostOptions()};
  std::unique_ptr<standin::Module> module;
};

// ModuleTest over a private copy: every test starts with a module that has
// never been entered in this process.
class FreshModuleTest : public ModuleTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(copy_.error(), "");
    modulePath = copy_.path();
    ModuleTest::SetUp();
  }
  // The module is closed before its file goes (a loaded file cannot be removed everywhere).
  void TearDown() override {
    ModuleTest::TearDown();
    module.reset();
  }

  PrivateModuleCopy copy_;
};

// Runs the test's entry only after the test has chosen which services to
// withhold: SetUp loads the module but leaves the entry to the test.
// It loads a private copy, since what it checks is the first look-ups.
class UnenteredModuleTest : public FreshModuleTest {
 protected:
  void SetUp() override {
    modulePath = copy_.path();
    LoadModule();
  }
};

}  // namespace plimox_test
