// Calls the module's methods through a stand-in host and compares each answer
// with the reference model: bytes, null-ness, whether a tag was set and which,
// and the offsets of the field walks. The fuzz targets, the missing-service
// test and the concurrency test all check through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standin_host/standin_host.h"
#include "tests/model/reference_model.h"

namespace plimox_model {

// A string argument as the program makes it: its bytes (nullopt: the null
// handle) and its tag (nullopt: none set, the host's fresh-string tag).
struct Input {
  Source bytes;
  std::optional<std::uint32_t> tag;
};

class Checker {
 public:
  // `host` has the module entered (its records registered); `services` says
  // which string services the module can reach in it.
  Checker(standin::Host& host, Services services) : host_(host), model_(services) {}

  // Every difference so far, one line each, naming the call.
  [[nodiscard]] const std::vector<std::string>& Mismatches() const { return mismatches_; }

  // The five byte methods at `index` (CompareByte against `other`).
  void ByteAccess(const Input& in, std::int32_t index, std::int32_t other);
  void Trim(const Input& source);
  void CountFields(const Input& source, const Input& separator);
  // Plimox_NthField and Plimox_NthFieldWithTrim.
  void NthField(const Input& source, const Input& separator, std::int32_t fieldNumber);
  // A whole walk as a host program writes it: the first call from `offset`,
  // then again while the offset is inside the source and still moving. The
  // variable starts out holding `oldField` (null or a string of its own).
  void ForwardWalk(const Input& source, const Input& separator, std::int32_t offset, bool trim,
                   bool oldFieldNull = true);
  void BackwardWalk(const Input& source, const Input& separator, std::int32_t offset, bool trim,
                    bool oldFieldNull = true);

 private:
  standin::Str Make(const Input& input);
  std::optional<standin::CallResult> Call(const std::string& method, const std::vector<standin::Arg>& args);
  void Mismatch(const std::string& call, const std::string& expected, const std::string& actual);
  void Walk(bool forward, const Input& source, const Input& separator, std::int32_t offset, bool trim,
            bool oldFieldNull);

  standin::Host& host_;
  Model model_;
  std::vector<std::string> mismatches_;
};

// A handed-back string as the model describes one.
Result ResultOf(const standin::Str& str);

}  // namespace plimox_model
