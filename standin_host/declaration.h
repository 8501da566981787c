// Declarations: a registered record's declaration text, read as the host
// reads it, e.g. "Plimox_GetByte(inStr As String, inIndex As Integer) As
// Integer".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A parameter or result of a registered declaration.
enum class Type : std::uint8_t { String, Integer };
struct Parameter {
  std::string name;
  Type type;
  bool byRef;
};
struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  std::optional<Type> result;
};

// ParseDeclaration: nullopt for text the host cannot read.
std::optional<Declaration> ParseDeclaration(std::string_view text);

// MethodNameOf: the declaration up to its parenthesis, the name a method is
// called by; empty for a null declaration.
std::string MethodNameOf(const char* declaration);

}  // namespace standin
