/*
 * Spawns the host program with its stdout and stderr on pipes, reads both to their end, then reaps
 * the child and turns its wait status into a HostRun. A failed setup or start leaves status at -1
 * and signal at 0 with the reason in err, which tells it from a death by signal. A small helper
 * splits captured text into lines.
 */
#include "tests/cli/run_host.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>

namespace plimox_cli_test {

HostRun RunHost(const std::vector<std::string>& words, const Redirect& redirect) {
  HostRun run;
  std::array<int, 2> outPipe{};
  std::array<int, 2> errPipe{};
  if (pipe(outPipe.data()) != 0 || pipe(errPipe.data()) != 0) {
    run.err = "pipe failed";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  if (!redirect.input.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, redirect.input.c_str(), O_RDONLY, 0);
  }
  // File actions run in the order added, so this open replaces the pipe on descriptor 1 and
  // run.out stays empty. Without O_CREAT the path must already exist.
  if (!redirect.output.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, redirect.output.c_str(), O_WRONLY, 0);
  }

  std::vector<std::string> argvStrings = {PLIMOX_HOST};
  argvStrings.insert(argvStrings.end(), words.begin(), words.end());
  std::vector<char*> argv;
  argv.reserve(argvStrings.size() + 1);
  // argv borrows these buffers, so argvStrings must not change until the spawn returns.
  for (std::string& word : argvStrings) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, PLIMOX_HOST, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the reads below would never reach end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    run.err = "cannot start " PLIMOX_HOST;
    return run;
  }

  // Both pipes are drained together, so a full one never stalls the child.
  std::array<pollfd, 2> fds = {pollfd{outPipe[0], POLLIN, 0}, pollfd{errPipe[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A hangup sets revents even without POLLIN, and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) {
        continue;
      }
      std::array<char, 4096> buffer{};
      const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so the slot stays and indexes still match sinks.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
  }
  return run;
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "", "b", and an empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace plimox_cli_test
