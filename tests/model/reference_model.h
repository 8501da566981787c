// A reference model of the thirteen methods: what each call gives for given
// bytes, written from the methods' rules alone. It shares no code with the
// module (host/, text/, fields/), so a fault in the module's scan, trimming or
// tagging shows as a difference from it rather than being copied into it.
//
// The model works on std::string and 64-bit indexes and spells each rule out
// the long way; it is meant to be obviously right, not fast.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plimox_model {

// A string argument: nullopt is the null handle, which reads as empty.
using Source = std::optional<std::string>;

// The host's string services the module can reach. A missing one gives
// nothing: no string (REALBuildString), tag 0 (REALGetStringEncoding), no tag
// set (REALSetStringEncoding).
struct Services {
  bool build = true;
  bool getEncoding = true;
  bool setEncoding = true;
};

// A string a method hands back.
struct Result {
  bool null = false;  // no string at all: the host could not build one
  std::string bytes;
  std::optional<std::uint32_t> tag;  // nullopt: no tag was set on it

  bool operator==(const Result&) const = default;
};

// One call of a field walk: the field stored in outField and the ioOffset
// after the call.
struct Step {
  Result field;
  std::int32_t offset = 0;

  bool operator==(const Step&) const = default;
};

// Printable form for failure messages: "null", or "\"bytes\" tag 7" / "\"\" no tag".
std::string Describe(const Result& result);
std::string Describe(const Source& source);

class Model {
 public:
  explicit Model(Services services = {}) : services_(services) {}

  // Byte access. Positions count from 1. A position outside the readable
  // bytes reads nothing: the integer methods give 0 (CompareByte counts it as
  // the byte 0) and GetChar gives the empty result. A null string's readable
  // bytes are its empty text's one zero byte.
  static std::int32_t CompareByte(const Source& in, std::int32_t index1, std::int32_t index2);
  static std::int32_t GetByte(const Source& in, std::int32_t index);
  static std::int32_t GetByteUpper(const Source& in, std::int32_t index);
  static std::int32_t GetByteLower(const Source& in, std::int32_t index);
  [[nodiscard]] Result GetChar(const Source& in, std::int32_t index) const;

  // `sourceTag` is the tag the host reports for the source, null included.
  [[nodiscard]] Result Trim(const Source& source, std::uint32_t sourceTag) const;

  static std::int32_t CountFields(const Source& source, const Source& separator);
  [[nodiscard]] Result NthField(const Source& source, const Source& separator, std::int32_t fieldNumber, bool trim,
                                std::uint32_t sourceTag) const;
  // One call of the forward walk from `offset`; a negative offset names
  // nothing and stays as it is.
  [[nodiscard]] Step NextField(const Source& source, const Source& separator, std::int32_t offset, bool trim,
                               std::uint32_t sourceTag) const;
  // One call of the backward walk; a negative offset stands for the length.
  [[nodiscard]] Step BackField(const Source& source, const Source& separator, std::int32_t offset, bool trim,
                               std::uint32_t sourceTag) const;

 private:
  [[nodiscard]] Result Untagged(std::string bytes) const;
  [[nodiscard]] Result Tagged(std::string bytes, std::uint32_t sourceTag) const;
  [[nodiscard]] Result Empty() const { return Untagged(""); }

  Services services_;
};

}  // namespace plimox_model
