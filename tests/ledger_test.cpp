// The stand-in host's ownership ledger catches the faults every ModuleTest
// relies on it to catch. A few test-only methods, registered with the host as
// a module would register them, make each fault on purpose; the check that
// ends every ModuleTest must then fail.
#include <gtest/gtest-spi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"

namespace plimox_test {
namespace {

using standin::Host;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

HostString gBuilt = nullptr;  // what the last faulty method built, for the test to clean up

// Builds a string and hands it to nobody.
std::int32_t LeakOne(HostString /*inStr*/, std::int32_t /*inIndex*/) {
  gBuilt = Host::REALBuildString("lost", 4);
  return 0;
}

// Releases the string it was lent by value.
std::int32_t ReleaseLent(HostString inStr, std::int32_t /*inIndex*/) {
  Host::REALUnlockString(inStr);
  return 0;
}

// Releases the field variable's old value twice.
void ReleaseOldTwice(HostString /*inSource*/, HostString /*inSeparator*/, HostString* outField,
                     std::int32_t* /*ioOffset*/) {
  Host::REALUnlockString(*outField);
  Host::REALUnlockString(*outField);
  *outField = Host::REALBuildString("", 0);
}

// Overwrites the field variable without releasing its old value.
void KeepOld(HostString /*inSource*/, HostString /*inSeparator*/, HostString* outField, std::int32_t* /*ioOffset*/) {
  *outField = Host::REALBuildString("new", 3);
}

// What a well-behaved field method does.
void ReplaceField(HostString /*inSource*/, HostString /*inSeparator*/, HostString* outField,
                  std::int32_t* /*ioOffset*/) {
  Host::REALUnlockString(*outField);
  *outField = Host::REALBuildString("new", 3);
}

template <typename Fn>
const void* Entry(Fn function) {
  return reinterpret_cast<const void*>(function);
}

const MethodDefinition kFaultyMethods[] = {
    {Entry(&LeakOne), nullptr, "Test_LeakOne(inStr As String, inIndex As Integer) As Integer"},
    {Entry(&ReleaseLent), nullptr, "Test_ReleaseLent(inStr As String, inIndex As Integer) As Integer"},
    {Entry<FieldWalkFn>(&ReleaseOldTwice), nullptr,
     "Test_ReleaseOldTwice(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As "
     "Integer)"},
    {Entry<FieldWalkFn>(&KeepOld), nullptr,
     "Test_KeepOld(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {Entry<FieldWalkFn>(&ReplaceField), nullptr,
     "Test_ReplaceField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As "
     "Integer)"},
};

// ExpectCleanLedger is what ModuleTest::TearDown runs; EXPECT_NONFATAL_FAILURE
// needs the host it checks reachable without a local.
Host* gHost = nullptr;

class LedgerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost = &host;
    for (const MethodDefinition& method : kFaultyMethods) {
      Host::PluginRegisterMethod(&method);
    }
  }
  void TearDown() override { gHost = nullptr; }

  CallResult Call(const std::string& method, const std::vector<Arg>& args) {
    std::string error;
    auto result = host.Call(method, args, &error);
    EXPECT_TRUE(result.has_value()) << error;
    return result ? std::move(*result) : CallResult{};
  }

  Host host;
};

TEST_F(LedgerTest, WellBehavedMethodLeavesTheLedgerClean) {
  Str source = host.Make("a,b");
  Str old = host.Make("old");
  CallResult result = Call("Test_ReplaceField", {source.handle(), source.handle(), old.handle(), 0});
  EXPECT_EQ(result.byRefStrings.at(0).bytes(), "new");
  EXPECT_THAT(host.Violations(), IsEmpty());
}

TEST_F(LedgerTest, CatchesAStringBuiltAndHandedToNobody) {
  {
    Str source = host.Make("x");
    Call("Test_LeakOne", {source.handle(), 1});
  }
  EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("handed it to nobody")));
  EXPECT_THAT(host.Leaks(), ElementsAre(HasSubstr("\"lost\" still holds 1 reference(s)")));
  host.Release(gBuilt);
  EXPECT_THAT(host.Leaks(), IsEmpty());
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "handed it to nobody");
}

TEST_F(LedgerTest, CatchesAStringTheProgramNeverReleases) {
  HostString kept = Host::REALBuildString("kept", 4);
  EXPECT_THAT(host.Leaks(), ElementsAre(HasSubstr("\"kept\" still holds 1 reference(s)")));
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "still holds 1 reference");
  host.Release(kept);
  EXPECT_THAT(host.Leaks(), IsEmpty());
}

TEST_F(LedgerTest, CatchesTheReleaseOfAByValueArgument) {
  {
    Str source = host.Make("x");
    Call("Test_ReleaseLent", {source.handle(), 1});
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("a by-value argument it does not own")));
    // The refused release took nothing: the program's reference is intact.
    EXPECT_EQ(host.ReferencesOf(source.handle()), 1);
  }
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "by-value argument");
}

TEST_F(LedgerTest, CatchesASecondReleaseOfTheOldFieldValue) {
  {
    Str source = host.Make("a,b");
    Str old = host.Make("old");
    Call("Test_ReleaseOldTwice", {source.handle(), source.handle(), old.handle(), 0});
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("which it was not given to release")));
    EXPECT_EQ(host.ReferencesOf(old.handle()), 1);
  }
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "not given to release");
}

TEST_F(LedgerTest, CatchesAnOldFieldValueNotReleased) {
  {
    Str source = host.Make("a,b");
    Str old = host.Make("old");
    Call("Test_KeepOld", {source.handle(), source.handle(), old.handle(), 0});
    EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("did not release the old value")));
  }
  EXPECT_THAT(host.Leaks(), IsEmpty());
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "did not release the old value");
}

TEST_F(LedgerTest, CatchesAReleaseWithNoReferenceLeft) {
  HostString once = Host::REALBuildString("once", 4);
  host.Release(once);
  host.Release(once);
  EXPECT_THAT(host.Violations(), ElementsAre(HasSubstr("which has no reference left")));
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "no reference left");
}

TEST_F(LedgerTest, RefusedCallGivesBackTheHoldsItTook) {
  Str source = host.Make("a,b");
  Str separator = host.Make(",");
  HostString gone = Host::REALBuildString("gone", 4);
  host.Release(gone);
  std::string error;
  // The first two arguments are held before the third is found dead.
  EXPECT_FALSE(host.Call("Test_ReplaceField", {source.handle(), separator.handle(), gone, 0}, &error));
  EXPECT_EQ(error, "argument 3 is not a live string");
  EXPECT_EQ(host.ReferencesOf(source.handle()), 1);
  EXPECT_EQ(host.ReferencesOf(separator.handle()), 1);
  EXPECT_THAT(host.Violations(), IsEmpty());
}

TEST_F(LedgerTest, RecordWithANullDeclarationIsAFault) {
  const MethodDefinition unnamed = {Entry(&LeakOne), nullptr, nullptr};
  Host::PluginRegisterMethod(&unnamed);
  EXPECT_THAT(host.Violations(), ElementsAre("PluginRegisterMethod was given a record with a null declaration"));
  EXPECT_THAT(host.TraceLines(), testing::Contains("PluginRegisterMethod(no declaration)"));
  // Refused, not kept: the methods registered before it are all the host knows.
  EXPECT_EQ(host.Registered().size(), std::size(kFaultyMethods));
  EXPECT_EQ(host.MethodNames().size(), std::size(kFaultyMethods));
  EXPECT_NONFATAL_FAILURE(ExpectCleanLedger(*gHost), "null declaration");
}

// An empty view may carry no data pointer at all; every way of keeping
// strings makes an empty string of it without copying from it (the sanitizer
// build reports a copy from null).
class EmptyViewTest : public ::testing::TestWithParam<Host::Mode> {};

TEST_P(EmptyViewTest, MakesAnEmptyString) {
  Host host(Host::Options{.trace = true, .mode = GetParam()});
  Str made = host.Make(std::string_view());
  EXPECT_EQ(made.bytes(), "");
  EXPECT_EQ(host.ReferencesOf(made.handle()), 1);
  // Through the resolver, so each mode's own REALBuildString is asked.
  auto* build = reinterpret_cast<REALBuildStringFn>(Host::Resolve("REALBuildString"));
  ASSERT_NE(build, nullptr);
  HostString built = build(nullptr, 0);
  EXPECT_EQ(host.BytesOf(built), "");
  host.Release(built);
  EXPECT_THAT(host.Violations(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Modes, EmptyViewTest,
                         ::testing::Values(Host::Mode::Checked, Host::Mode::Guarded, Host::Mode::Fast),
                         [](const ::testing::TestParamInfo<Host::Mode>& param) {
                           switch (param.param) {
                             case Host::Mode::Checked:
                               return "Checked";
                             case Host::Mode::Guarded:
                               return "Guarded";
                             case Host::Mode::Fast:
                               return "Fast";
                           }
                           return "Unknown";
                         });

}  // namespace
}  // namespace plimox_test
