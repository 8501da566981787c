// How plimox-host shows what a session did: strings escaped between double
// quotes with their length and encoding tag, or "no tag" where none was set,
// so a found empty field and EmptyResult read differently; and the JSON
// documents that docs/json.md describes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin_host/standin_host.h"
#include "tools/plimox-host/session.h"

namespace plimox_host {

using Json = nlohmann::ordered_json;

// The version of the JSON documents' shape, in every document as
// "schemaVersion"; it changes only when a key changes meaning or goes away.
inline constexpr int kJsonSchemaVersion = 1;

// How strings show: with the host's #N labels (under --trace), and with valid
// UTF-8 as text (under --utf8).
struct Style {
  bool label = false;
  bool utf8 = false;
};
Style StyleOf(const Options& options);

// "a\tb": escaped (see escape.h), between double quotes. Human reports show
// at most kShownBytes of a string, then "..." after the closing quote.
inline constexpr std::size_t kShownBytes = 64;
std::string Quoted(std::string_view bytes, const Style& style);

// "b" (1 byte, tag 0); "" (0 bytes, no tag); null (reads as "", no tag).
// With a label, the host's #N label comes first, as the trace names it.
std::string Describe(const standin::Host& host, HostString str, const Style& style);

// The JSON form: {"text": escaped in full, "length": n, "tag": n or null,
// "hex": "6162"}; with a label, also "label": "#N", and "null": true for a
// null handle.
Json StringJson(const standin::Host& host, HostString str, const Style& style);

// The version handshake: "5", or "none told".
std::string Versions(const std::vector<std::int32_t>& versions);

// `list`.
void ShowList(const Session& session);

// "Plimox_NthField("a,b,c", ",", 2)": the call as it was made.
std::string Echo(const Session& session, const Outcome& outcome);
// ("result", "3"), ("outField", "\"a\" (1 byte, tag 0)"), ("ioOffset", "2").
std::vector<std::pair<std::string, std::string>> ResultLines(const Session& session, const Outcome& outcome);
// `call`: the echo, the trace on stderr, then the result lines.
void ShowCall(const Session& session, const Outcome& outcome);
Json OutcomeJson(const Session& session, const Outcome& outcome);

// A walk's three parts, shown as they happen: the start, each step, the end.
// Under --json the document is written in the same three parts, so a long
// walk is never held whole.
void ShowWalkStart(const Session& session, const WalkOutcome& walk);
void ShowWalkStep(const Session& session, const WalkOutcome& walk, const WalkStep& step);
void ShowWalkEnd(const Session& session, const WalkOutcome& walk);
// "offset-reached-length", "offset-reached-zero" or "offset-unchanged".
std::string_view EndReason(WalkEnd end);
std::string EndMessage(const WalkOutcome& walk, std::size_t sourceLength);

// `time`: how long the call took, shown after its answer.
struct Timing {
  std::size_t calls = 0;
  double medianSeconds = 0;
  double fastestSeconds = 0;
  double slowestSeconds = 0;
  std::size_t sourceBytes = 0;  // the first String argument's length
};
// "time: median 7.02 ms per call over 143 calls (...); source length /
// median: 100.0 MiB / 7.02 ms = 13.9 GiB/s". The pace is the source's whole
// length over the time, a throughput only for a call that reads it all.
std::string TimingLine(const Timing& timing);
Json TimingJson(const Timing& timing);

// Writes a JSON document on standard output.
void PrintJson(const Json& json);

}  // namespace plimox_host
