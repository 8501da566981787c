// The bytes the stand-in host writes around and over a string's text, in
// every mode. None of them is ever read by a correct module.
#pragma once

namespace standin {

// The buffer's first byte, before the text, and the byte after the text. The
// text is deliberately not zero-terminated, so a read one past the length
// shows as 0x7E, not as a harmless-looking zero. (Fast strings end in a zero:
// they check nothing.)
inline constexpr char kBufferLead = '\x7F';
inline constexpr char kBufferTail = '\x7E';
// Freed text is overwritten with this, so a read after release shows.
inline constexpr char kPoison = '\xDD';

}  // namespace standin
