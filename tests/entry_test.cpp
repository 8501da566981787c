// The entry: call order on a first and a later run, and the records it
// registers.
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"

namespace plimox_test {
namespace {

using ::testing::ElementsAreArray;

// Expected declarations in registration order: the trace tests compare call order against this
// array, and the record test compares record i with entry i. Adjacent literals join into one
// string, so a line split adds no byte. The tests below write the entry count as 13 and 26, so a
// new method means changing those numbers as well.
const char* const kDeclarations[] = {
    "Plimox_CompareByte(inStr As String, inIndex1 As Integer, inIndex2 As Integer) As Integer",
    "Plimox_GetByte(inStr As String, inIndex As Integer) As Integer",
    "Plimox_GetByteUpper(inStr As String, inIndex As Integer) As Integer",
    "Plimox_GetByteLower(inStr As String, inIndex As Integer) As Integer",
    "Plimox_GetChar(inStr As String, inIndex As Integer) As String",
    "Plimox_CountFields(inSource As String, inSeparator As String) As Integer",
    "Plimox_NthField(inSource As String, inSeparator As String, inFieldNumber As Integer) As String",
    "Plimox_NthFieldWithTrim(inSource As String, inSeparator As String, inFieldNumber As Integer) As String",
    "Plimox_NextField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As "
    "Integer)",
    "Plimox_NextFieldWithTrim(inSource As String, inSeparator As String, ByRef outField As String, ByRef "
    "ioOffset As Integer)",
    "Plimox_BackField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As "
    "Integer)",
    "Plimox_BackFieldWithTrim(inSource As String, inSeparator As String, ByRef outField As String, ByRef "
    "ioOffset As Integer)",
    "Plimox_Trim(inSource As String) As String",
};

// Builds the 16 expected lines of a first run: three fixed ones, then one registration for each
// declaration.
std::vector<std::string> FirstRunTrace() {
  std::vector<std::string> expected = {"lookup RegisterPluginVersion -> found", "RegisterPluginVersion(5)",
                                       "lookup PluginRegisterMethod -> found"};
  for (const char* declaration : kDeclarations) {
    const std::string text(declaration);
    // The trace shows only the name before the parenthesis, so "Plimox_Trim(inSource As String) As
    // String" becomes "PluginRegisterMethod(Plimox_Trim)". Parameter text is checked separately,
    // in the record test.
    expected.push_back("PluginRegisterMethod(" + text.substr(0, text.find('(')) + ")");
  }
  return expected;
}

TEST_F(UnenteredModuleTest, LoadingAloneMakesNoHostCall) { EXPECT_TRUE(host.Trace().empty()); }

TEST_F(UnenteredModuleTest, FirstRunTellsVersionThenRegistersAllThirteenInOrder) {
  ASSERT_TRUE(host.RunEntry(*module));
  EXPECT_THAT(host.TraceLines(), ElementsAreArray(FirstRunTrace()));
  EXPECT_THAT(host.Versions(), ElementsAreArray({5}));
}

TEST_F(UnenteredModuleTest, LaterRunAsksForVersionAgainButNotForRegistration) {
  ASSERT_TRUE(host.RunEntry(*module));
  host.ClearTrace();
  ASSERT_TRUE(host.RunEntry(*module));
  std::vector<std::string> expected = FirstRunTrace();
  // Index 2 is the second lookup. The version lookup and call at 0 and 1 stay, because a later run
  // repeats both, which leaves 15 lines.
  expected.erase(expected.begin() + 2);  // the remembered PluginRegisterMethod
  EXPECT_THAT(host.TraceLines(), ElementsAreArray(expected));
  // ClearTrace leaves the list of records alone, so it holds both runs, 13 each. The assertion
  // also guards the indexing up to i + 13.
  ASSERT_EQ(host.Registered().size(), 26U);
  for (std::size_t i = 0; i < 13; ++i) {
    // Compares addresses, not contents: the second run must hand over the very same records.
    EXPECT_EQ(host.Registered()[i], host.Registered()[i + 13]) << "record " << i + 1;
  }
}

TEST_F(ModuleTest, RecordsAreDistinctStaticAndByteExact) {
  // This fixture has already run the entry once, so the records are there without a RunEntry call.
  ASSERT_EQ(host.Registered().size(), 13U);
  for (std::size_t i = 0; i < 13; ++i) {
    SCOPED_TRACE(kDeclarations[i]);
    const MethodDefinition* record = host.Registered()[i];
    EXPECT_EQ(record->setter, nullptr);
    EXPECT_NE(record->function, nullptr);
    // Byte for byte, with the terminating zero.
    EXPECT_EQ(std::memcmp(record->declaration, kDeclarations[i], std::strlen(kDeclarations[i]) + 1), 0);
    // Looking only at earlier records covers each pair once.
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(record, host.Registered()[j]);
      EXPECT_NE(record->function, host.Registered()[j]->function);
    }
  }
}

TEST_F(ModuleTest, RegisteredRecordsAreTheModulesStaticTable) {
  // Each record is the table row itself, handed over by address: consecutive
  // records are one record apart.
  for (std::size_t i = 1; i < 13; ++i) {
    // The step is the size of MethodDefinition as the tests declare it, so a module record of
    // another size fails here too.
    EXPECT_EQ(host.Registered()[i], host.Registered()[0] + i);
  }
}

TEST_F(ModuleTest, TrimSmoke) {
  // The 7 is the encoding tag, not a length, though the text also has seven bytes.
  Str source = host.Make("  abc  ", 7);
  Str trimmed = CallString("Plimox_Trim", {source.handle()});
  EXPECT_EQ(trimmed.bytes(), "abc");
  EXPECT_EQ(trimmed.tag(), 7U);
}

}  // namespace
}  // namespace plimox_test
