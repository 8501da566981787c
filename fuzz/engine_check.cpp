/*
 * Puts one list of questions about a source and separator to the serial engine, then to each other
 * engine that ScanEnginesHere returns, and stops at the first answer that differs. The serial
 * engine has to run first, because its count decides which occurrence numbers are asked for.
 * Positions supplies the starts and ends, Ask turns a question into an engine call, and Describe
 * words it for the report. Answers are held as 64-bit values so that one vector serves every kind
 * of question.
 */
#include "fuzz/engine_check.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fields/scan_engines.h"
#include "fields/separator_scan.h"
#include "fuzz/fuzz_input.h"

namespace plimox_fuzz {
namespace {

using plimox::ByteSpan;
using plimox::ScanEngine;

// Sources up to this length are compared at every start and end.
constexpr std::int32_t kEveryPositionUpTo = 512;

// One question to an engine: the count, the n-th occurrence, forward from a
// start or backward from an end.
struct Question {
  enum class Kind : std::uint8_t { Count, Nth, Next, Previous } kind;
  // Ignored for Count, the occurrence number for Nth, a byte position for Next and Previous.
  std::int64_t argument;
};

// Only Nth needs all 64 bits of the argument. Positions come from 32-bit values, so the casts
// below lose nothing.
std::int64_t Ask(const ScanEngine& engine, ByteSpan source, ByteSpan separator, const Question& question) {
  switch (question.kind) {
    case Question::Kind::Count:
      return engine.countOccurrences(source, separator);
    case Question::Kind::Nth:
      return engine.nthOccurrenceEnd(source, separator, question.argument);
    case Question::Kind::Next:
      return engine.nextOccurrenceEnd(source, separator, static_cast<std::int32_t>(question.argument));
    case Question::Kind::Previous:
      return engine.previousOccurrenceStart(source, separator, static_cast<std::int32_t>(question.argument));
  }
  return 0;
}

std::string Describe(const Question& question) {
  switch (question.kind) {
    case Question::Kind::Count:
      return "count";
    case Question::Kind::Nth:
      return "occurrence " + std::to_string(question.argument);
    case Question::Kind::Next:
      return "forward from " + std::to_string(question.argument);
    case Question::Kind::Previous:
      return "backward from " + std::to_string(question.argument);
  }
  return {};
}

// Every position of a short source; on a long one the first and last ones,
// those near `number`, and a stride through the rest.
std::vector<std::int32_t> Positions(std::int32_t length, std::int32_t number, std::int32_t radius) {
  std::vector<std::int32_t> positions;
  // Both bounds are included, since a start or an end may equal the length: 512 bytes give 513
  // positions.
  if (length <= kEveryPositionUpTo) {
    for (std::int32_t at = 0; at <= length; ++at) {
      positions.push_back(at);
    }
    return positions;
  }
  // Taken as unsigned, a negative number still lands in 0 to length: -1 with a length of 999 is
  // 4294967295 % 1000 = 295.
  const auto middle =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(number) % static_cast<std::uint32_t>(length + 1));
  // The windows may overlap each other and the stride below; a repeated position only asks the
  // same question again.
  for (const std::int32_t mark : {0, middle, length}) {
    for (std::int32_t at = std::max(0, mark - radius); at <= std::min(length, mark + radius); ++at) {
      positions.push_back(at);
    }
  }
  // The step is more than a sixteenth of the length, so this adds at most 16 positions: a length
  // of 1000 steps by 63, from 0 to 945.
  for (std::int32_t at = 0; at <= length; at += 1 + length / 16) {
    positions.push_back(at);
  }
  return positions;
}

}  // namespace

void CheckEngines(std::string_view sourceBytes, std::string_view separatorBytes, std::int32_t number) {
  if (separatorBytes.empty()) {
    return;  // no engine is ever asked about an empty separator
  }
  const auto sourceCopy = std::make_unique<char[]>(sourceBytes.size());
  std::copy(sourceBytes.begin(), sourceBytes.end(), sourceCopy.get());
  const auto separatorCopy = std::make_unique<char[]>(separatorBytes.size());
  std::copy(separatorBytes.begin(), separatorBytes.end(), separatorCopy.get());
  const ByteSpan source = {sourceCopy.get(), static_cast<std::int32_t>(sourceBytes.size())};
  const ByteSpan separator = {separatorCopy.get(), static_cast<std::int32_t>(separatorBytes.size())};
  const ScanEngine& reference = plimox::kScanSerial;
  const std::int64_t count = reference.countOccurrences(source, separator);
  // The n-th occurrence is asked for n from 1 only.
  std::vector<Question> questions = {{Question::Kind::Count, 0}};
  // The last candidate falls in 1 to count + 2, so it can ask past the final occurrence: a count
  // of 3 and a number of 7 give 1 + 7 % 5 = 3. With a count of 0, count - 1 and count drop out
  // below.
  for (const std::int64_t n : {std::int64_t{1}, std::int64_t{2}, count - 1, count, count + 1,
                               1 + static_cast<std::int64_t>(static_cast<std::uint32_t>(number) % (count + 2))}) {
    if (n >= 1) {
      questions.push_back({Question::Kind::Nth, n});
    }
  }
  for (const std::int32_t at : Positions(source.length, number, std::min(separator.length + 2, 16))) {
    questions.push_back({Question::Kind::Next, at});
    // An end of 0 has no bytes before it, so backward searches begin at 1.
    if (at > 0) {
      questions.push_back({Question::Kind::Previous, at});
    }
  }
  std::vector<std::int64_t> answers;
  answers.reserve(questions.size());
  for (const Question& question : questions) {
    answers.push_back(Ask(reference, source, separator, question));
  }
  for (const ScanEngine* engine : plimox::ScanEnginesHere()) {
    if (engine == &reference) {
      continue;
    }
    // Questions and answers share an index, so the list must not change once the reference has
    // answered.
    for (std::size_t i = 0; i < questions.size(); ++i) {
      const std::int64_t answer = Ask(*engine, source, separator, questions[i]);
      if (answer != answers[i]) {
        Fail("the " + std::string(engine->name) + " engine differs from the reference",
             {Describe(questions[i]) + ": reference " + std::to_string(answers[i]) + ", " + engine->name + " " +
                  std::to_string(answer),
              "source (" + std::to_string(source.length) + " bytes): " + standin::Escape(sourceBytes.substr(0, 512)) +
                  (source.length > 512 ? "..." : ""),
              "separator: " + standin::Escape(separatorBytes)});
      }
    }
  }
}

}  // namespace plimox_fuzz
