// The ledger: every string the host makes, who holds its references, the
// faults found so far, and the trace of what the module asked for.
#include <cstring>
#include <utility>

#include "standin_host/fast_strings.h"
#include "standin_host/standin_host.h"
#include "standin_host/string_bytes.h"

namespace standin {

// ---- Str ----

Str::Str(Str&& other) noexcept : host_(other.host_), handle_(std::exchange(other.handle_, nullptr)) {}

Str& Str::operator=(Str&& other) noexcept {
  if (this != &other) {
    if (host_ != nullptr && handle_ != nullptr) {
      host_->Release(handle_);
    }
    host_ = other.host_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Str::~Str() {
  if (host_ != nullptr && handle_ != nullptr) {
    host_->Release(handle_);
  }
}

std::string Str::bytes() const { return host_->BytesOf(handle_); }
std::uint32_t Str::tag() const { return host_->TagOf(handle_); }
bool Str::tagSet() const { return host_->TagWasSet(handle_); }
std::string Str::label() const { return host_->LabelOf(handle_); }

// ---- Records ----

HostString Host::NewRecord(std::string_view bytes, std::uint32_t tag, bool tagSet, bool builtByModule) {
  if (options_.mode == Mode::Fast) {
    return NewFastString(bytes, tag);
  }
  StringState state{.serial = 0, .tagSet = tagSet, .builtByModule = builtByModule, .guarded = false, .pages = {}};
  const char* buffer = nullptr;
  if (options_.mode == Mode::Guarded) {
    state.guarded = true;
    state.pages = GuardedPages(bytes, options_.guardSide);
    char* text = state.pages.text();
    if (options_.guardSide == GuardSide::AfterText) {
      text[-1] = kBufferLead;
    }
    buffer = text - 1;
  } else {
    // The buffer holds a lead byte, the text and a tail byte. An empty view
    // may have no data at all, so nothing is copied for it.
    char* plain = new char[bytes.size() + 2];
    plain[0] = kBufferLead;
    if (!bytes.empty()) {
      std::memcpy(plain + 1, bytes.data(), bytes.size());
    }
    plain[bytes.size() + 1] = kBufferTail;
    buffer = plain;
  }
  auto* record = new HostStringRecord{1, buffer, tag, static_cast<std::intptr_t>(bytes.size())};
  std::lock_guard lock(mutex_);
  state.serial = nextSerial_++;
  strings_.emplace(record, std::move(state));
  return record;
}

void Host::DropReference(HostString str, const char* who) {
  if (options_.mode == Mode::Fast) {
    DropFastString(str);
    return;
  }
  std::lock_guard lock(mutex_);
  DropReferenceLocked(str, who);
}

void Host::DropReferenceLocked(HostString str, const char* who) {
  const auto found = strings_.find(str);
  if (found == strings_.end()) {
    FaultLocked(std::string(who) + " released a string the host never made");
    return;
  }
  if (str->hostWord0 == 0) {
    FaultLocked(std::string(who) + " released " + LabelOfLocked(str) + ", which has no reference left");
    return;
  }
  if (--str->hostWord0 == 0) {
    // A plain string is kept, poisoned, until the host goes: a late read sees
    // garbage, not another string's bytes. A guarded string's pages go back
    // at once, so a late read faults and a long test does not run the
    // process out of mappings (Windows reserves 64 KiB for each).
    if (found->second.guarded) {
      found->second.pages.Reset();
    } else {
      // The host allocated this buffer; the record shows it to the module as const.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast)
      std::memset(const_cast<char*>(str->buffer) + 1, kPoison, static_cast<std::size_t>(str->length) + 1);
    }
  }
}

void Host::Release(HostString str) {
  if (str != nullptr) {
    DropReference(str, "the program");
  }
}

Str Host::Make(std::string_view bytes) { return {this, NewRecord(bytes, kFreshStringTag, false, false)}; }

Str Host::Make(std::string_view bytes, std::uint32_t tag) { return {this, NewRecord(bytes, tag, true, false)}; }

// ---- What the host knows of a string ----

// A member, not static: callers ask the host that owns the string.
std::string Host::BytesOf(HostString str) const {  // NOLINT(readability-convert-member-functions-to-static)
  if (str == nullptr) {
    return {};
  }
  return {str->buffer + 1, static_cast<std::size_t>(str->length)};
}

// The reference count and the tag change while other threads call, so every
// read of them takes the host's lock, as every write does.
std::uint32_t Host::TagOf(HostString str) const {
  if (str == nullptr) {
    return kFreshStringTag;
  }
  std::lock_guard lock(mutex_);
  return static_cast<std::uint32_t>(str->hostWord2);
}

bool Host::TagWasSet(HostString str) const {
  std::lock_guard lock(mutex_);
  const StringState* state = StateOfLocked(str);
  return state != nullptr && state->tagSet;
}

std::string Host::LabelOf(HostString str) const {
  std::lock_guard lock(mutex_);
  return LabelOfLocked(str);
}

std::string Host::LabelOfLocked(HostString str) const {
  if (str == nullptr) {
    return "null";
  }
  const StringState* state = StateOfLocked(str);
  return state != nullptr ? "#" + std::to_string(state->serial) : "#?";
}

std::intptr_t Host::ReferencesOf(HostString str) const {
  if (str == nullptr) {
    return 0;
  }
  std::lock_guard lock(mutex_);
  return static_cast<std::intptr_t>(str->hostWord0);
}

bool Host::IsLive(HostString str) const {
  if (str == nullptr) {
    return false;
  }
  if (options_.mode == Mode::Fast) {
    return str->hostWord0 > 0;
  }
  std::lock_guard lock(mutex_);
  return IsLiveLocked(str);
}

bool Host::IsLiveLocked(HostString str) const {
  return str != nullptr && StateOfLocked(str) != nullptr && str->hostWord0 > 0;
}

const Host::StringState* Host::StateOfLocked(HostString str) const {
  const auto found = strings_.find(str);
  return found != strings_.end() ? &found->second : nullptr;
}

// ---- Faults and leaks ----

void Host::Fault(std::string message) {
  std::lock_guard lock(mutex_);
  FaultLocked(std::move(message));
}

void Host::FaultLocked(std::string message) { violations_.push_back(std::move(message)); }

std::vector<std::string> Host::Violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}

std::vector<std::string> Host::Leaks() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> leaks;
  for (const auto& [record, state] : strings_) {
    if (record->hostWord0 > 0) {
      leaks.push_back(LabelOfLocked(record) + " " + Quoted(BytesOf(record)) + " still holds " +
                      std::to_string(record->hostWord0) + " reference(s)");
    }
  }
  return leaks;
}

std::size_t Host::LiveStrings() const {
  std::lock_guard lock(mutex_);
  std::size_t live = 0;
  for (const auto& entry : strings_) {
    live += entry.first->hostWord0 > 0 ? 1 : 0;
  }
  return live;
}

// ---- Trace ----

void Host::Record(TraceEvent::Kind kind, Service service, std::string text) {
  if (!options_.trace) {
    return;
  }
  std::lock_guard lock(mutex_);
  trace_.push_back({kind, service, std::move(text)});
}

std::vector<TraceEvent> Host::Trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

std::vector<std::string> Host::TraceLines() const {
  std::vector<std::string> lines;
  for (const TraceEvent& event : Trace()) {
    lines.push_back(event.text);
  }
  return lines;
}

void Host::ClearTrace() {
  std::lock_guard lock(mutex_);
  trace_.clear();
}

}  // namespace standin
