// The commands: each makes its calls through a session and prints its report
// on standard output.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plimox-host/session.h"

namespace plimox_host {

std::optional<Failure> RunList(Session& session);
std::optional<Failure> RunCall(Session& session, std::string_view method, const std::vector<std::string>& words);
// A walk whose call left ioOffset where it was ends with kWalkStalled and an
// empty message: its report has said why.
std::optional<Failure> RunWalk(Session& session, const WalkRequest& request);
std::optional<Failure> RunDemo(Session& session);
// Takes the session: the answer is got in it, and the timing needs a host of
// its own, which may be made only once the session's host is gone.
std::optional<Failure> RunTime(std::unique_ptr<Session> session, std::string_view method,
                               const std::vector<std::string>& words, std::optional<std::size_t> repeat);

}  // namespace plimox_host
