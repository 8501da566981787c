/*
 * Turns a record's declaration text into a name, typed parameters and an optional result, so a
 * call can be checked and shaped from it. The parser cuts out the name and the parameter list,
 * consumes the list piece by piece, then reads what follows the closing parenthesis. Matching is
 * exact in case and spacing, and the first piece that does not fit ends the parse with nullopt.
 */
#include "standin_host/declaration.h"

namespace standin {

std::string MethodNameOf(const char* declaration) {
  if (declaration == nullptr) {
    return {};
  }
  const std::string_view text(declaration);
  // Without a parenthesis, find gives npos and substr returns the whole text as the name.
  return std::string(text.substr(0, text.find('(')));
}

std::optional<Declaration> ParseDeclaration(std::string_view text) {
  auto typeNamed = [](std::string_view name) -> std::optional<Type> {
    if (name == "String") {
      return Type::String;
    }
    if (name == "Integer") {
      return Type::Integer;
    }
    return std::nullopt;
  };
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  // An open at 0 would mean an empty name, so it is rejected too.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open || open == 0) {
    return std::nullopt;
  }
  Declaration declaration;
  declaration.name = std::string(text.substr(0, open));
  std::string_view params = text.substr(open + 1, close - open - 1);
  while (!params.empty()) {
    const std::size_t comma = params.find(", ");
    std::string_view param = params.substr(0, comma);
    params = comma == std::string_view::npos ? std::string_view() : params.substr(comma + 2);
    Parameter parameter{};
    constexpr std::string_view kByRef = "ByRef ";
    // The prefix must go before the name is cut, or "ByRef ioOffset As Integer" would yield the
    // name "ByRef ioOffset".
    if (param.substr(0, kByRef.size()) == kByRef) {
      parameter.byRef = true;
      param.remove_prefix(kByRef.size());
    }
    const std::size_t as = param.find(" As ");
    if (as == std::string_view::npos) {
      return std::nullopt;
    }
    const auto type = typeNamed(param.substr(as + 4));
    if (!type) {
      return std::nullopt;
    }
    parameter.name = std::string(param.substr(0, as));
    parameter.type = *type;
    declaration.parameters.push_back(parameter);
  }
  std::string_view rest = text.substr(close + 1);
  // Nothing after the parenthesis leaves result empty, which marks a method that returns no value.
  if (!rest.empty()) {
    constexpr std::string_view kAs = " As ";
    if (rest.substr(0, kAs.size()) != kAs) {
      return std::nullopt;
    }
    declaration.result = typeNamed(rest.substr(kAs.size()));
    if (!declaration.result) {
      return std::nullopt;
    }
  }
  return declaration;
}

}  // namespace standin
