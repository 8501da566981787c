#include "host/method_table.h"

#include <iterator>

#include "fields/field_methods.h"
#include "host/host_services.h"
#include "text/text_methods.h"

namespace plimox {
namespace {

// The record keeps the function as a data pointer; the host calls it with the
// types its declaration names. The casts check each function against its shape.
template <typename Fn>
const void* Entry(Fn function) {
  return reinterpret_cast<const void*>(function);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

}  // namespace

// clang-format off
const MethodDefinition kMethodTable[kMethodCount] = {
    {Entry<StringIntIntToIntFn>(Plimox_CompareByte), nullptr,
     "Plimox_CompareByte(inStr As String, inIndex1 As Integer, inIndex2 As Integer) As Integer"},
    {Entry<StringIntToIntFn>(Plimox_GetByte), nullptr,
     "Plimox_GetByte(inStr As String, inIndex As Integer) As Integer"},
    {Entry<StringIntToIntFn>(Plimox_GetByteUpper), nullptr,
     "Plimox_GetByteUpper(inStr As String, inIndex As Integer) As Integer"},
    {Entry<StringIntToIntFn>(Plimox_GetByteLower), nullptr,
     "Plimox_GetByteLower(inStr As String, inIndex As Integer) As Integer"},
    {Entry<StringIntToStringFn>(Plimox_GetChar), nullptr,
     "Plimox_GetChar(inStr As String, inIndex As Integer) As String"},
    {Entry<StringStringToIntFn>(Plimox_CountFields), nullptr,
     "Plimox_CountFields(inSource As String, inSeparator As String) As Integer"},
    {Entry<StringStringIntToStringFn>(Plimox_NthField), nullptr,
     "Plimox_NthField(inSource As String, inSeparator As String, inFieldNumber As Integer) As String"},
    {Entry<StringStringIntToStringFn>(Plimox_NthFieldWithTrim), nullptr,
     "Plimox_NthFieldWithTrim(inSource As String, inSeparator As String, inFieldNumber As Integer) As String"},
    {Entry<FieldWalkFn>(Plimox_NextField), nullptr,
     "Plimox_NextField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {Entry<FieldWalkFn>(Plimox_NextFieldWithTrim), nullptr,
     "Plimox_NextFieldWithTrim(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {Entry<FieldWalkFn>(Plimox_BackField), nullptr,
     "Plimox_BackField(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {Entry<FieldWalkFn>(Plimox_BackFieldWithTrim), nullptr,
     "Plimox_BackFieldWithTrim(inSource As String, inSeparator As String, ByRef outField As String, ByRef ioOffset As Integer)"},
    {Entry<StringToStringFn>(Plimox_Trim), nullptr,
     "Plimox_Trim(inSource As String) As String"},
};
// clang-format on

static_assert(std::size(kMethodTable) == 13);

void RegisterPluginMethods() {
  for (const MethodDefinition& method : kMethodTable) {
    RegisterMethod(&method);
  }
}

}  // namespace plimox
