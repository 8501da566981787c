// Where the module is put together: the thirteen records, each pairing a
// method's function with the declaration the host reads, and the registration
// the entry runs. Everything else in the module is a method or the bridge.
#include "host/method_table.h"

#include <iterator>

#include "fields/field_methods.h"
#include "host/host_services.h"
#include "text/text_methods.h"

namespace plimox {

// The record keeps the function as a data pointer; the host calls it with the
// types its declaration names. The cast to the shape checks each function
// against it. The casts stand in the initializer itself, not in a helper
// function, so the compiler lays the table down as constant data: loading the
// module runs no code of ours and nothing ever writes the records.
#define PLIMOX_ENTRY(Shape, function) \
  reinterpret_cast<const void*>(static_cast<Shape>(function))  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)

// clang-format off
const MethodDefinition kMethodTable[] = {
    {PLIMOX_ENTRY(StringIntIntToIntFn, Plimox_CompareByte), nullptr,
     "Plimox_CompareByte(inStr As String, inIndex1 As Integer, inIndex2 As Integer) As Integer"},
    {PLIMOX_ENTRY(StringIntToIntFn, Plimox_GetByte), nullptr,
     "Plimox_GetByte(inStr As String, inIndex As Integer) As Integer"},
    {PLIMOX_ENTRY(StringIntToIntFn, Plimox_GetByteUpper), nullptr,
     "Plimox_GetByteUpper(inStr As String, inIndex As Integer) As Integer"},
    {PLIMOX_ENTRY(StringIntToIntFn, Plimox_GetByteLower), nullptr,
     "Plimox_GetByteLower(inStr As String, inIndex As Integer) As Integer"},
    {PLIMOX_ENTRY(StringIntToStringFn, Plimox_GetChar), nullptr,
     "Plimox_GetChar(inStr As String, inIndex As Integer) As String"},
    {PLIMOX_ENTRY(StringStringToIntFn, Plimox_CountFields), nullptr,
     "Plimox_CountFields(inSource As String, inSeparator As String) As Integer"},
    {PLIMOX_ENTRY(StringStringIntToStringFn, Plimox_NthField), nullptr,
     "Plimox_NthField(inSource As String, inSeparator As String, inFieldNumber As Integer) As String"},
    {PLIMOX_ENTRY(StringStringIntToStringFn, Plimox_NthFieldWithTrim), nullptr,
     "Plimox_NthFieldWithTrim(inSource As String, inSeparator As String, inFieldNumber As Integer) As String"},
    {PLIMOX_ENTRY(FieldWalkFn, Plimox_NextField), nullptr,
     "Plimox_NextField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {PLIMOX_ENTRY(FieldWalkFn, Plimox_NextFieldWithTrim), nullptr,
     "Plimox_NextFieldWithTrim(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {PLIMOX_ENTRY(FieldWalkFn, Plimox_BackField), nullptr,
     "Plimox_BackField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {PLIMOX_ENTRY(FieldWalkFn, Plimox_BackFieldWithTrim), nullptr,
     "Plimox_BackFieldWithTrim(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {PLIMOX_ENTRY(StringToStringFn, Plimox_Trim), nullptr,
     "Plimox_Trim(inSource As String) As String"},
};
// clang-format on
#undef PLIMOX_ENTRY

// A missing or extra row fails the build here.
static_assert(std::size(kMethodTable) == kMethodCount);

void RegisterPluginMethods() {
  for (const MethodDefinition& method : kMethodTable) {
    RegisterMethod(&method);
  }
}

}  // namespace plimox
