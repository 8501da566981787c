/*
 * Turns one host string into a line of text or a JSON object, reading its bytes, tag and label
 * from the host.
 */
#include "tools/plimox-host/report.h"

#include <fmt/format.h>

namespace plimox_host {

std::string Describe(const standin::Host& host, HostString str, bool label) {
  if (str == nullptr) {
    return "null (reads as \"\", no tag)";
  }
  const std::string bytes = host.BytesOf(str);
  const std::string tag = host.TagWasSet(str) ? fmt::format("tag {}", host.TagOf(str)) : std::string("no tag");
  return fmt::format("{}{} ({} byte{}, {})", label ? host.LabelOf(str) + " " : std::string(), Quoted(bytes),
                     bytes.size(), bytes.size() == 1 ? "" : "s", tag);
}

Json StringJson(const standin::Host& host, HostString str, bool label) {
  const std::string bytes = host.BytesOf(str);
  std::string hex;
  for (const char c : bytes) {
    // The cast brings each byte into 0 to 255 whatever the signedness of char: 0x0A gives "0A" and
    // 0xE9 gives "E9".
    hex += fmt::format("{:02X}", static_cast<unsigned char>(c));
  }
  Json json;
  if (label) {
    json["label"] = host.LabelOf(str);
  }
  json["text"] = standin::Escape(bytes);
  json["length"] = bytes.size();
  json["tag"] = host.TagWasSet(str) ? Json(host.TagOf(str)) : Json(nullptr);
  json["hex"] = hex;
  // The other keys are present for a null too, so this one tells it from an empty string.
  if (str == nullptr) {
    json["null"] = true;
  }
  return json;
}

}  // namespace plimox_host
