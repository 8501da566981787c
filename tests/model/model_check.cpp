/*
 * Calls the module's methods through the host, works out the same calls with the reference model,
 * and records each difference as a line of text. An input becomes a host string in Make, goes to
 * the module through Call, and comes back through ResultOf in the form the model uses, so the two
 * can be compared directly. Nothing is asserted here: the lines gather in mismatches_, and a test
 * has to look at them after its calls. The walks also feed each call's results into the next one.
 */
#include "tests/model/model_check.h"

#include <utility>

namespace plimox_model {

// A null string and an empty one stay distinct, and so do a tag of 0 and a tag that was never set;
// the model's results depend on both differences.
Result ResultOf(const standin::Str& str) {
  if (str.isNull()) {
    return {true, {}, std::nullopt};
  }
  return {false, str.bytes(), str.tagSet() ? std::optional<std::uint32_t>(str.tag()) : std::nullopt};
}

// Null bytes win over the tag: an input of nullopt with tag 5 becomes the null string and the 5 is
// dropped.
standin::Str Checker::Make(const Input& input) {
  if (!input.bytes) {
    return host_.Null();
  }
  return input.tag ? host_.Make(*input.bytes, *input.tag) : host_.Make(*input.bytes);
}

// A call the host refuses is recorded here and returned as an empty optional, so callers just skip
// the comparison and need not report it again.
std::optional<standin::CallResult> Checker::Call(const std::string& method, const std::vector<standin::Arg>& args) {
  std::string error;
  auto result = host_.Call(method, args, &error);
  if (!result) {
    mismatches_.push_back(method + ": the host could not call it: " + error);
  }
  return result;
}

void Checker::Mismatch(const std::string& call, const std::string& expected, const std::string& actual) {
  mismatches_.push_back(call + ": expected " + expected + ", got " + actual);
}

void Checker::ByteAccess(const Input& in, std::int32_t index, std::int32_t other) {
  standin::Str str = Make(in);
  const std::string where = "(" + Describe(in.bytes) + ", " + std::to_string(index);
  const auto integer = [&](const std::string& method, const std::vector<standin::Arg>& args, std::int32_t expected,
                           const std::string& call) {
    auto result = Call(method, args);
    // An empty optional is unequal to any number, so a method that returned no Integer is reported
    // too.
    if (result && result->integer != expected) {
      Mismatch(method + call, std::to_string(expected),
               result->integer ? std::to_string(*result->integer) : "no Integer");
    }
  };
  integer("Plimox_CompareByte", {str.handle(), index, other}, Model::CompareByte(in.bytes, index, other),
          where + ", " + std::to_string(other) + ")");
  integer("Plimox_GetByte", {str.handle(), index}, Model::GetByte(in.bytes, index), where + ")");
  integer("Plimox_GetByteUpper", {str.handle(), index}, Model::GetByteUpper(in.bytes, index), where + ")");
  integer("Plimox_GetByteLower", {str.handle(), index}, Model::GetByteLower(in.bytes, index), where + ")");
  if (auto result = Call("Plimox_GetChar", {str.handle(), index}); result && result->string) {
    // No source tag is passed, unlike for Trim and NthField: the model's single characters are
    // untagged.
    const Result expected = model_.GetChar(in.bytes, index);
    const Result actual = ResultOf(*result->string);
    if (actual != expected) {
      Mismatch("Plimox_GetChar" + where + ")", Describe(expected), Describe(actual));
    }
  }
}

void Checker::Trim(const Input& source) {
  standin::Str str = Make(source);
  if (auto result = Call("Plimox_Trim", {str.handle()}); result && result->string) {
    // The tag is asked of the host and not taken from the input, which has none to give when the
    // string was made without one.
    const Result expected = model_.Trim(source.bytes, host_.TagOf(str.handle()));
    const Result actual = ResultOf(*result->string);
    if (actual != expected) {
      Mismatch("Plimox_Trim(" + Describe(source.bytes) + ")", Describe(expected), Describe(actual));
    }
  }
}

void Checker::CountFields(const Input& source, const Input& separator) {
  standin::Str text = Make(source);
  standin::Str cut = Make(separator);
  if (auto result = Call("Plimox_CountFields", {text.handle(), cut.handle()})) {
    const std::int32_t expected = Model::CountFields(source.bytes, separator.bytes);
    if (result->integer != expected) {
      Mismatch("Plimox_CountFields(" + Describe(source.bytes) + ", " + Describe(separator.bytes) + ")",
               std::to_string(expected), result->integer ? std::to_string(*result->integer) : "no Integer");
    }
  }
}

void Checker::NthField(const Input& source, const Input& separator, std::int32_t fieldNumber) {
  standin::Str text = Make(source);
  standin::Str cut = Make(separator);
  // Both variants run on the same two host strings, so a plain call that disturbed them would show
  // in the trimmed one.
  for (const bool trim : {false, true}) {
    const std::string method = trim ? "Plimox_NthFieldWithTrim" : "Plimox_NthField";
    auto result = Call(method, {text.handle(), cut.handle(), fieldNumber});
    if (!result || !result->string) {
      continue;
    }
    const Result expected =
        model_.NthField(source.bytes, separator.bytes, fieldNumber, trim, host_.TagOf(text.handle()));
    const Result actual = ResultOf(*result->string);
    if (actual != expected) {
      Mismatch(method + "(" + Describe(source.bytes) + ", " + Describe(separator.bytes) + ", " +
                   std::to_string(fieldNumber) + ")",
               Describe(expected), Describe(actual));
    }
  }
}

void Checker::ForwardWalk(const Input& source, const Input& separator, std::int32_t offset, bool trim,
                          bool oldFieldNull) {
  Walk(true, source, separator, offset, trim, oldFieldNull);
}

void Checker::BackwardWalk(const Input& source, const Input& separator, std::int32_t offset, bool trim,
                           bool oldFieldNull) {
  Walk(false, source, separator, offset, trim, oldFieldNull);
}

// Plays the loop of a host program, one call at a time, and compares field and offset after each.
// It ends when the offset leaves the text, stops moving, or differs from the model's.
void Checker::Walk(bool forward, const Input& source, const Input& separator, std::int32_t offset, bool trim,
                   bool oldFieldNull) {
  const std::string method = std::string(forward ? "Plimox_NextField" : "Plimox_BackField") + (trim ? "WithTrim" : "");
  standin::Str text = Make(source);
  standin::Str cut = Make(separator);
  // The old text and its tag 3 are there to be replaced; a call that left them in the variable
  // would show as a difference.
  standin::Str field = oldFieldNull ? host_.Null() : host_.Make("old field", 3);
  const auto length = static_cast<std::int64_t>(source.bytes ? source.bytes->size() : 0);
  // Every call that scans moves the offset by a byte at least, so a walk that
  // is right ends within length + 1 calls; the bound stops one that is not.
  for (std::int64_t calls = 0; calls <= length + 1; ++calls) {
    // The model takes one step from the offset the module returned last. Both agree on it, since
    // the first difference ends the walk.
    const Step expected =
        forward ? model_.NextField(source.bytes, separator.bytes, offset, trim, host_.TagOf(text.handle()))
                : model_.BackField(source.bytes, separator.bytes, offset, trim, host_.TagOf(text.handle()));
    auto result = Call(method, {text.handle(), cut.handle(), field.handle(), offset});
    if (!result || result->byRef.size() != 2) {
      return;
    }
    // The returned string becomes the ByRef variable of the next call, so later calls have to
    // replace a field the module made itself.
    field = std::move(result->byRefString(0));
    const Step actual{ResultOf(field), result->byRefInteger(1)};
    if (actual != expected) {
      Mismatch(method + "(" + Describe(source.bytes) + ", " + Describe(separator.bytes) + ", ioOffset " +
                   std::to_string(offset) + ")",
               Describe(expected.field) + " ioOffset " + std::to_string(expected.offset),
               Describe(actual.field) + " ioOffset " + std::to_string(actual.offset));
      return;
    }
    // The range test alone would not end each walk: a forward call at offset -1 leaves it at -1,
    // which is still below the length.
    const bool moved = actual.offset != offset;
    offset = actual.offset;
    const bool inside = forward ? offset < length : offset > 0;
    if (!moved || !inside) {
      return;
    }
  }
  // The loop counts from 0 through length + 1, hence length + 2 calls: 7 for a source of 5 bytes.
  mismatches_.push_back(method + "(" + Describe(source.bytes) + ", " + Describe(separator.bytes) +
                        "): the walk did not end within " + std::to_string(length + 2) + " calls");
}

}  // namespace plimox_model
