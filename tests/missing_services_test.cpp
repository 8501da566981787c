// Every combination of the six services withheld by the resolver, each on a
// fresh load of the module: the entry and all thirteen methods run, give what
// the absences call for (null results without REALBuildString, tag 0 without
// REALGetStringEncoding, the fresh-string tag without REALSetStringEncoding,
// nothing registered without PluginRegisterMethod), and leave the ledger
// clean.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "standin_host/standin_host.h"
#include "tests/model/model_check.h"
#include "tests/support/fresh_module.h"

namespace plimox_test {
namespace {

using standin::Service;
using standin::ServiceSet;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

bool Has(const ServiceSet& withheld, Service service) { return !withheld.test(static_cast<std::size_t>(service)); }

std::string Names(const ServiceSet& withheld) {
  std::string names;
  for (std::size_t i = 0; i < standin::kServiceCount; ++i) {
    if (withheld.test(i)) {
      names += (names.empty() ? "" : ", ") + std::string(standin::NameOf(static_cast<Service>(i)));
    }
  }
  return names.empty() ? "nothing" : names;
}

// Calls of all thirteen methods over inputs that reach every path: found
// fields, empty fields, EmptyResult, positions in and out of range, ByRef
// variables starting null and holding a string.
void CallEveryMethod(plimox_model::Checker& checker) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  const plimox_model::Input comma{",", 1};
  const plimox_model::Input sources[] = {{"a, b ,,c", 7}, {" x ", std::nullopt}, {"", 0}, {std::nullopt, 5}};
  for (const auto& source : sources) {
    for (const std::int32_t index : {-1, 0, 1, 2, 9, kLargest}) {
      checker.ByteAccess(source, index, 1);
    }
    checker.Trim(source);
    checker.CountFields(source, comma);
    checker.CountFields(source, {std::nullopt, std::nullopt});
    for (const std::int32_t number : {-1, 0, 1, 2, 3, 4, 5}) {
      checker.NthField(source, comma, number);
    }
    for (const bool trim : {false, true}) {
      for (const std::int32_t offset : {-1, 0, 3, 9}) {
        checker.ForwardWalk(source, comma, offset, trim, offset != 3);
        checker.BackwardWalk(source, comma, offset, trim, offset == 3);
      }
      checker.ForwardWalk(source, {"", 1}, 0, trim, false);
      checker.BackwardWalk(source, {std::nullopt, 1}, -1, trim, false);
    }
  }
}

TEST(MissingServices, EverySubsetOfTheSixWithheldOnAFreshLoad) {
  constexpr unsigned kSubsets = 1U << standin::kServiceCount;
  for (unsigned bits = 0; bits < kSubsets; ++bits) {
    const ServiceSet withheld(bits);
    SCOPED_TRACE("withheld: " + Names(withheld));
    standin::Host host(SuiteHostOptions());
    std::string error;
    FreshModule fresh(&error);
    ASSERT_NE(fresh.get(), nullptr) << error;

    host.Withhold(withheld);
    ASSERT_TRUE(host.RunEntry(*fresh.get()));
    if (Has(withheld, Service::RegisterPluginVersion)) {
      EXPECT_THAT(host.Versions(), ElementsAre(5));
    } else {
      EXPECT_THAT(host.Versions(), IsEmpty());
    }
    EXPECT_EQ(host.Registered().size(), Has(withheld, Service::PluginRegisterMethod) ? 13U : 0U);
    if (!Has(withheld, Service::PluginRegisterMethod)) {
      // The host needs the records to call anything: a second entry with
      // every service offered registers them, and reaches no string service,
      // so those are still unresolved for the calls below.
      host.Withhold(ServiceSet());
      ASSERT_TRUE(host.RunEntry(*fresh.get()));
      host.Withhold(withheld);
      ASSERT_EQ(host.Registered().size(), 13U);
    }

    {
      plimox_model::Checker checker(host, {.build = Has(withheld, Service::REALBuildString),
                                           .getEncoding = Has(withheld, Service::REALGetStringEncoding),
                                           .setEncoding = Has(withheld, Service::REALSetStringEncoding)});
      CallEveryMethod(checker);
      EXPECT_THAT(checker.Mismatches(), IsEmpty());
    }
    EXPECT_THAT(host.Violations(), IsEmpty());
    EXPECT_THAT(host.Leaks(), IsEmpty());
    if (HasFatalFailure() || HasNonfatalFailure()) {
      return;  // one subset's report is enough to read
    }
  }
}

}  // namespace
}  // namespace plimox_test
