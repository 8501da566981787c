// How plimox-host shows the host's values: strings escaped between double
// quotes with their length and encoding tag, or "no tag" where none was set,
// so a found empty field and EmptyResult read differently.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "standin_host/standin_host.h"

namespace plimox_host {

using Json = nlohmann::ordered_json;

// Strings are shown as the stand-in host quotes them.
using standin::Quoted;

// "b" (1 byte, tag 0); "" (0 bytes, no tag); null (reads as "", no tag).
// With `label`, the host's #N label comes first, as the trace names it.
std::string Describe(const standin::Host& host, HostString str, bool label);

// The JSON form: {"text": escaped as above, "length": n, "tag": n or null,
// "hex": "6162"}; with `label`, also "label": "#N".
Json StringJson(const standin::Host& host, HostString str, bool label);

}  // namespace plimox_host
