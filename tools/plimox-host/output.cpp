/*
 * Writes report text to standard output and stores the reason of the first failure, which makes
 * later writes drop their text; WriteFailure flushes what stdio still buffers before it gives that
 * reason.
 */
#include "tools/plimox-host/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plimox_host {
namespace {

// The system's reason for the first write that failed; empty while none has.
std::string& FirstFailure() {
  static std::string reason;
  return reason;
}

void NoteFailure() {
  if (FirstFailure().empty()) {
    FirstFailure() = errno != 0 ? std::strerror(errno) : "the write did not complete";
  }
}

}  // namespace

void Write(std::string_view text) {
  if (WritesFailed() || text.empty()) {
    return;
  }
  // A short fwrite need not set errno, so a value left by an earlier call would otherwise pass as
  // the reason.
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    NoteFailure();
  }
}

bool WritesFailed() { return !FirstFailure().empty(); }

std::string WriteFailure() {
  if (!WritesFailed()) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
      NoteFailure();
    }
  }
  return FirstFailure();
}

void PrintTrace(const std::vector<std::string>& lines, std::string_view indent) {
  for (const std::string& line : lines) {
    fmt::print(stderr, "{}trace: {}\n", indent, line);
  }
}

}  // namespace plimox_host
