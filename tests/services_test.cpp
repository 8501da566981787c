// The host services as the module uses them: which look-ups it makes and when
// it remembers an answer, what each method does when the host lacks a service,
// and how long the remembered state lives.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"
#include "tests/support/table_rows.h"

namespace plimox_test {
namespace {

using plimox_test::PrintTo;

using standin::Service;
using standin::ServiceSet;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::string Bit(Service service) { return std::string(standin::NameOf(service)); }

ServiceSet Only(Service service) {
  ServiceSet set;
  set.set(static_cast<std::size_t>(service));
  return set;
}

// ---- Memoisation ----

TEST_F(UnenteredModuleTest, MissingBuildStringIsAskedForAtEachUseAndFoundOneNeverAgain) {
  host.Withhold(Service::REALBuildString);
  ASSERT_TRUE(host.RunEntry(*module));
  Str text = host.Make("ab");
  for (int use = 0; use < 3; ++use) {
    host.ClearTrace();
    Str result = CallString("Plimox_GetChar", {text.handle(), 1});
    EXPECT_TRUE(result.isNull()) << "use " << use;
    EXPECT_THAT(host.TraceLines(), ElementsAre("lookup REALBuildString -> missing")) << "use " << use;
  }
  host.Withhold(ServiceSet{});
  host.ClearTrace();
  Str first = CallString("Plimox_GetChar", {text.handle(), 1});
  EXPECT_THAT(host.TraceLines(),
              ElementsAre("lookup REALBuildString -> found", "REALBuildString(\"a\", 1) -> " + first.label()));
  // Once found, never asked for again, even when the host would now refuse it.
  host.Withhold(Service::REALBuildString);
  for (int use = 0; use < 3; ++use) {
    host.ClearTrace();
    Str result = CallString("Plimox_GetChar", {text.handle(), 2});
    EXPECT_EQ(result.bytes(), "b");
    EXPECT_THAT(Lookups(), IsEmpty()) << "use " << use;
  }
}

// Each remembered service is looked up at its first use and never after; the
// first use of one service looks up no other.
struct FirstUseRow {
  Service service;
  const char* method;
};

// Printed by its service: GoogleTest would otherwise print the row's raw
// bytes, padding included.
void PrintTo(const FirstUseRow& row, std::ostream* out) { *out << standin::NameOf(row.service); }

class FirstUseTest : public FreshModuleTest, public ::testing::WithParamInterface<FirstUseRow> {
 protected:
  std::vector<std::string> LookupsOfOneCall() {
    Str source = host.Make(" a,b ", 7);
    Str separator = host.Make(",");
    host.ClearTrace();
    const std::string method = GetParam().method;
    if (method == "Plimox_NextField") {
      Call(method, {source.handle(), separator.handle(), HostString{nullptr}, 5});  // the empty path
    } else if (method == "Plimox_GetChar") {
      Str result = CallString(method, {source.handle(), 2});
    } else {
      Str result = CallString(method, {source.handle()});
    }
    return Lookups();
  }
};

TEST_P(FirstUseTest, LooksUpOnceAndRemembers) {
  const std::string lookup = "lookup " + Bit(GetParam().service) + " -> found";
  const std::vector<std::string> first = LookupsOfOneCall();
  EXPECT_THAT(first, ::testing::Contains(lookup));
  EXPECT_THAT(LookupsOfOneCall(), IsEmpty());
  EXPECT_THAT(LookupsOfOneCall(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Services, FirstUseTest,
                         ::testing::Values(FirstUseRow{Service::REALBuildString, "Plimox_GetChar"},
                                           FirstUseRow{Service::REALUnlockString, "Plimox_NextField"},
                                           FirstUseRow{Service::REALGetStringEncoding, "Plimox_Trim"},
                                           FirstUseRow{Service::REALSetStringEncoding, "Plimox_Trim"}),
                         [](const ::testing::TestParamInfo<FirstUseRow>& test) { return Bit(test.param.service); });

TEST_F(FreshModuleTest, FirstUsesLookUpInTheOrderTheServicesAreCalled) {
  Str source = host.Make("a,b", 7);
  Str separator = host.Make(",");
  Call("Plimox_NextField", {source.handle(), separator.handle(), HostString{nullptr}, 0});
  EXPECT_THAT(Lookups(), ElementsAre("lookup REALUnlockString -> found", "lookup REALGetStringEncoding -> found",
                                     "lookup REALBuildString -> found", "lookup REALSetStringEncoding -> found"));
}

// Another resolver, as a second host run of the entry might hand over: it
// answers from the stand-in host but notes every name it is asked for.
std::vector<std::string>* gAskedOfOther = nullptr;
void* OtherResolver(const char* name) {
  gAskedOfOther->emplace_back(name);
  return standin::Host::Resolve(name);
}

TEST_F(FreshModuleTest, FoundEntriesStayInUseAfterTheEntryStoresAnotherResolver) {
  Str text = host.Make(" a ", 7);
  Str trimmed = CallString("Plimox_Trim", {text.handle()});  // finds three string services
  std::vector<std::string> asked;
  gAskedOfOther = &asked;
  module->Entry()(&OtherResolver);
  // The version service is asked for afresh; PluginRegisterMethod is remembered.
  EXPECT_THAT(asked, ElementsAre("RegisterPluginVersion"));
  EXPECT_EQ(host.Registered().size(), 26U);
  asked.clear();
  Str again = CallString("Plimox_Trim", {text.handle()});
  EXPECT_THAT(asked, IsEmpty());
  // A service not found before is asked of the new resolver.
  Str separator = host.Make(",");
  Call("Plimox_NextField", {text.handle(), separator.handle(), HostString{nullptr}, 0});
  EXPECT_THAT(asked, ElementsAre("REALUnlockString"));
  gAskedOfOther = nullptr;
}

// A module whose look-ups failed at the entry asks again at a later run, and
// registers then.
TEST_F(UnenteredModuleTest, MissingPluginRegisterMethodIsAskedForAtEachRegistration) {
  host.Withhold(Service::PluginRegisterMethod);
  ASSERT_TRUE(host.RunEntry(*module));
  std::vector<std::string> expected = {"lookup RegisterPluginVersion -> found", "RegisterPluginVersion(5)"};
  for (int record = 0; record < 13; ++record) {
    expected.emplace_back("lookup PluginRegisterMethod -> missing");
  }
  EXPECT_THAT(host.TraceLines(), ElementsAreArray(expected));
  EXPECT_THAT(host.Registered(), IsEmpty());

  host.Withhold(ServiceSet{});
  host.ClearTrace();
  ASSERT_TRUE(host.RunEntry(*module));
  EXPECT_EQ(host.Registered().size(), 13U);
  EXPECT_EQ(Lookups(), (std::vector<std::string>{"lookup RegisterPluginVersion -> found",
                                                 "lookup PluginRegisterMethod -> found"}));
  Str text = host.Make("Hi");
  EXPECT_EQ(CallInteger("Plimox_GetByte", {text.handle(), 2}), 'i');
}

TEST_F(UnenteredModuleTest, MissingRegisterPluginVersionIsSkippedAndMethodsRegistered) {
  host.Withhold(Service::RegisterPluginVersion);
  ASSERT_TRUE(host.RunEntry(*module));
  std::vector<std::string> trace = host.TraceLines();
  ASSERT_GE(trace.size(), 2U);
  EXPECT_EQ(trace[0], "lookup RegisterPluginVersion -> missing");
  EXPECT_EQ(trace[1], "lookup PluginRegisterMethod -> found");
  EXPECT_EQ(trace.size(), 15U);
  EXPECT_THAT(host.Versions(), IsEmpty());
  EXPECT_EQ(host.Registered().size(), 13U);
  Str text = host.Make("  x ", 3);
  EXPECT_EQ(CallString("Plimox_Trim", {text.handle()}).bytes(), "x");
}

TEST_F(UnenteredModuleTest, WithNeitherEntryServiceTheEntryDoesNothingAndReturns) {
  ServiceSet both = Only(Service::RegisterPluginVersion);
  both.set(static_cast<std::size_t>(Service::PluginRegisterMethod));
  host.Withhold(both);
  ASSERT_TRUE(host.RunEntry(*module));
  EXPECT_THAT(host.Versions(), IsEmpty());
  EXPECT_THAT(host.Registered(), IsEmpty());
}

// ---- Missing string services, method by method ----

struct MissingRow {
  const char* name;
  Service missing;
  const char* method;
  // Builds the call's arguments; the strings stay owned by the test.
  std::vector<std::string> strings;  // the by-value strings, tagged 7
  std::vector<Arg> (*arguments)(const std::vector<HostString>& strings);
  // The service calls expected, with "#S" for the first string's label and
  // "#R" for the result's.
  std::vector<std::string> calls;
  bool nullResult;
  std::string bytes;
  bool tagSet;
  std::uint32_t tag;
};

std::vector<Arg> Source(const std::vector<HostString>& s) { return {s[0]}; }
std::vector<Arg> SourceAt1(const std::vector<HostString>& s) { return {s[0], 1}; }
std::vector<Arg> SecondField(const std::vector<HostString>& s) { return {s[0], s[1], 2}; }
std::vector<Arg> FourthField(const std::vector<HostString>& s) { return {s[0], s[1], 4}; }
std::vector<Arg> WalkFromZero(const std::vector<HostString>& s) { return {s[0], s[1], HostString{nullptr}, 0}; }
std::vector<Arg> WalkFromEnd(const std::vector<HostString>& s) { return {s[0], s[1], HostString{nullptr}, -1}; }

class MissingServiceTest : public UnenteredModuleTest, public ::testing::WithParamInterface<MissingRow> {};

TEST_P(MissingServiceTest, BehavesAsNothingNullOrZero) {
  const MissingRow& row = GetParam();
  host.Withhold(row.missing);
  Enter();
  std::vector<Str> owned;
  std::vector<HostString> handles;
  for (const std::string& text : row.strings) {
    owned.push_back(host.Make(text, 7));
    handles.push_back(owned.back().handle());
  }
  CallResult result = Call(row.method, row.arguments(handles));
  Str* out = result.string ? &*result.string : (result.byRefStrings.empty() ? nullptr : result.byRefStrings.data());
  ASSERT_NE(out, nullptr);
  std::vector<std::string> expected;
  for (std::string call : row.calls) {
    for (const auto& [mark, label] : {std::pair{"#S", owned[0].label()}, std::pair{"#R", out->label()}}) {
      for (std::size_t at = call.find(mark); at != std::string::npos; at = call.find(mark)) {
        call.replace(at, 2, label);
      }
    }
    expected.push_back(call);
  }
  EXPECT_THAT(ServiceCalls(), ElementsAreArray(expected));
  // The missing service was asked for, and answered null.
  EXPECT_THAT(Lookups(), ::testing::Contains("lookup " + Bit(row.missing) + " -> missing"));
  EXPECT_EQ(out->isNull(), row.nullResult);
  EXPECT_EQ(out->bytes(), row.bytes);
  EXPECT_EQ(out->tagSet(), row.tagSet);
  if (row.tagSet) {
    EXPECT_EQ(out->tag(), row.tag);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MissingServiceTest,
    ::testing::Values(
        // Without REALBuildString every builder gives null, and the tagging ones
        // still hand that null to REALSetStringEncoding.
        MissingRow{"TrimWithoutBuild",
                   Service::REALBuildString,
                   "Plimox_Trim",
                   {" ab "},
                   Source,
                   {"REALGetStringEncoding(#S) -> 7", "REALSetStringEncoding(null, 7)"},
                   true,
                   "",
                   false,
                   0},
        MissingRow{"GetCharWithoutBuild",
                   Service::REALBuildString,
                   "Plimox_GetChar",
                   {"ab"},
                   SourceAt1,
                   {},
                   true,
                   "",
                   false,
                   0},
        MissingRow{"NthFieldWithoutBuild",
                   Service::REALBuildString,
                   "Plimox_NthField",
                   {"a,b", ","},
                   SecondField,
                   {"REALGetStringEncoding(#S) -> 7", "REALSetStringEncoding(null, 7)"},
                   true,
                   "",
                   false,
                   0},
        MissingRow{"NthFieldEmptyResultWithoutBuild",
                   Service::REALBuildString,
                   "Plimox_NthFieldWithTrim",
                   {"a,b", ","},
                   FourthField,
                   {},
                   true,
                   "",
                   false,
                   0},
        MissingRow{"NextFieldWithoutBuild",
                   Service::REALBuildString,
                   "Plimox_NextField",
                   {"a,b", ","},
                   WalkFromZero,
                   {"REALUnlockString(null)", "REALGetStringEncoding(#S) -> 7", "REALSetStringEncoding(null, 7)"},
                   true,
                   "",
                   false,
                   0},
        // Without REALGetStringEncoding a found field is tagged 0.
        MissingRow{"TrimWithoutGetEncoding",
                   Service::REALGetStringEncoding,
                   "Plimox_Trim",
                   {" z "},
                   Source,
                   {"REALBuildString(\"z\", 1) -> #R", "REALSetStringEncoding(#R, 0)"},
                   false,
                   "z",
                   true,
                   0},
        MissingRow{"NthFieldWithoutGetEncoding",
                   Service::REALGetStringEncoding,
                   "Plimox_NthField",
                   {"a,b", ","},
                   SecondField,
                   {"REALBuildString(\"b\", 1) -> #R", "REALSetStringEncoding(#R, 0)"},
                   false,
                   "b",
                   true,
                   0},
        MissingRow{"BackFieldWithoutGetEncoding",
                   Service::REALGetStringEncoding,
                   "Plimox_BackFieldWithTrim",
                   {"a, b ", ","},
                   WalkFromEnd,
                   {"REALUnlockString(null)", "REALBuildString(\"b\", 1) -> #R", "REALSetStringEncoding(#R, 0)"},
                   false,
                   "b",
                   true,
                   0},
        // Without REALSetStringEncoding the result keeps the host's fresh tag.
        MissingRow{"TrimWithoutSetEncoding",
                   Service::REALSetStringEncoding,
                   "Plimox_Trim",
                   {" z "},
                   Source,
                   {"REALGetStringEncoding(#S) -> 7", "REALBuildString(\"z\", 1) -> #R"},
                   false,
                   "z",
                   false,
                   0},
        MissingRow{"NextFieldWithoutSetEncoding",
                   Service::REALSetStringEncoding,
                   "Plimox_NextFieldWithTrim",
                   {" a ,b", ","},
                   WalkFromZero,
                   {"REALUnlockString(null)", "REALGetStringEncoding(#S) -> 7", "REALBuildString(\"a\", 1) -> #R"},
                   false,
                   "a",
                   false,
                   0},
        // Without REALUnlockString the release does nothing; a null old value owes nothing.
        MissingRow{
            "NextFieldWithoutUnlock",
            Service::REALUnlockString,
            "Plimox_NextField",
            {"a,b", ","},
            WalkFromZero,
            {"REALGetStringEncoding(#S) -> 7", "REALBuildString(\"a\", 1) -> #R", "REALSetStringEncoding(#R, 7)"},
            false,
            "a",
            true,
            7},
        MissingRow{"BackFieldEmptyPathWithoutUnlock",
                   Service::REALUnlockString,
                   "Plimox_BackField",
                   {"", ","},
                   WalkFromEnd,
                   {"REALBuildString(\"\", 0) -> #R"},
                   false,
                   "",
                   false,
                   0}),
    [](const ::testing::TestParamInfo<MissingRow>& test) { return test.param.name; });

// ---- How long the remembered state lives ----

// Closing the module unloads it on this platform: a module opened again starts
// with nothing remembered. (ctest runs each test in a process of its own; this
// is what lets the whole test program run in one process too.)
TEST_F(UnenteredModuleTest, ClosingTheModuleForgetsWhatItRemembered) {
  ASSERT_TRUE(host.RunEntry(*module));
  module.reset();
  LoadModule();
  host.ClearTrace();
  ASSERT_TRUE(host.RunEntry(*module));
  EXPECT_THAT(Lookups(), ::testing::Contains("lookup PluginRegisterMethod -> found"));
}

// Two opens of one path are one module and share what it remembers; a private
// copy is a module of its own.
TEST_F(UnenteredModuleTest, OnePathSharesStateAndAPrivateCopyDoesNot) {
  ASSERT_TRUE(host.RunEntry(*module));
  std::string error;
  std::unique_ptr<standin::Module> samePath = standin::Module::Open(modulePath, &error);
  ASSERT_NE(samePath, nullptr) << error;
  host.ClearTrace();
  ASSERT_TRUE(host.RunEntry(*samePath));
  EXPECT_THAT(Lookups(), ElementsAre("lookup RegisterPluginVersion -> found"));

  PrivateModuleCopy otherCopy;
  ASSERT_EQ(otherCopy.error(), "");
  std::unique_ptr<standin::Module> other = standin::Module::Open(otherCopy.path(), &error);
  ASSERT_NE(other, nullptr) << error;
  host.ClearTrace();
  ASSERT_TRUE(host.RunEntry(*other));
  EXPECT_THAT(Lookups(), ElementsAre("lookup RegisterPluginVersion -> found", "lookup PluginRegisterMethod -> found"));
  other.reset();
  samePath.reset();
}

}  // namespace
}  // namespace plimox_test
