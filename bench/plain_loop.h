// The plain byte loop: the separator rule exactly as it reads, one byte at a
// time, and the baseline of every row of the module's. Forward, a byte equal
// to the separator byte at the match position moves it on (at the
// separator's length an occurrence, and the position back to 0); a byte that
// differs sets it to 0 and is not compared again. Backward is the mirror,
// from the separator's last byte.
//
// The Plain* methods have the module's signatures and make the host calls
// the module makes: a field is built by the host (its tag read from the
// source and set on it), and a walk releases the old field, so a row's
// multiple measures the scan and nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/plugin_abi.h"

namespace bench {

// The rule itself, over plain bytes. The count is inline so that a
// benchmark's loop holds it whole, as the literal loop always was.
inline std::int64_t PlainCount(std::string_view text, std::string_view sep) {
  std::int64_t count = 0;
  std::size_t matched = 0;
  for (char c : text) {
    if (c == sep[matched]) {
      if (++matched == sep.size()) {
        ++count;
        matched = 0;
      }
    } else {
      matched = 0;
    }
  }
  return count;
}

// Just past the first occurrence from `start`, or -1.
std::int32_t PlainNextEnd(std::string_view text, std::string_view sep, std::int32_t start);
// The first byte of the first occurrence found backwards from `end - 1`, or -1.
std::int32_t PlainPreviousStart(std::string_view text, std::string_view sep, std::int32_t end);

// The bytes of a host string (null reads as empty).
std::string_view BytesOf(HostString str);

// Takes the current stand-in host's string services for the methods below.
void BindPlainLoop();

std::int32_t PlainCountFields(HostString source, HostString separator);
HostString PlainNthField(HostString source, HostString separator, std::int32_t fieldNumber);
void PlainNextField(HostString source, HostString separator, HostString* field, std::int32_t* offset);
void PlainBackField(HostString source, HostString separator, HostString* field, std::int32_t* offset);

}  // namespace bench
