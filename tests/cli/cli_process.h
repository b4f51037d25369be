// Runs the built corvale-cli as a separate process, as a script would, and captures what
// it printed and how it ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace corvale::testing {

struct CliRun {
  int exitCode = -1;  // -1 when the process did not end normally
  std::string out;
  std::string err;
};

enum class CliInput {
  Pipe,      // standard input is a pipe that carries `input`, then ends
  Terminal,  // standard input is a pseudo-terminal that is sent `input`
};

struct CliOptions {
  std::string input;
  CliInput kind = CliInput::Pipe;
  // Variables left out of the environment the program gets (DISPLAY...).
  std::vector<std::string> withoutVariables;
  // Standard error is a pseudo-terminal (what a person running it sees) instead of a pipe.
  bool errorTerminal = false;
  // The folder the program starts in; empty: the test's own.
  std::string workingDirectory;
};

inline std::string CliPath() { return CORVALE_BINARY_DIR "/src/cli/corvale-cli"; }

inline CliRun RunCli(const std::vector<std::string>& arguments, const CliOptions& options = {}) {
  CliRun run;
  int outPipe[2];
  int errPipe[2];
  int inPipe[2] = {-1, -1};
  int terminal = -1;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return run;
  if (options.errorTerminal) {
    // The reading end is the terminal's master side; the program gets its other side.
    errPipe[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (errPipe[0] < 0 || ::grantpt(errPipe[0]) != 0 || ::unlockpt(errPipe[0]) != 0) return run;
    errPipe[1] = ::open(::ptsname(errPipe[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (errPipe[1] < 0) return run;
  } else if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    return run;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.kind == CliInput::Terminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) return run;
    posix_spawn_file_actions_addopen(&actions, 0, ::ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  } else {
    if (::pipe2(inPipe, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  }
  if (!options.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  }
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  std::vector<std::string> argumentTexts{CliPath()};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argumentTexts.size() + 1);
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    bool keep = true;
    for (const std::string& name : options.withoutVariables) {
      const std::string prefix = name + "=";
      if (std::strncmp(*variable, prefix.c_str(), prefix.size()) == 0) keep = false;
    }
    if (keep) envp.push_back(*variable);
  }
  envp.push_back(nullptr);

  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (inPipe[0] >= 0) ::close(inPipe[0]);
  if (spawned != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (inPipe[1] >= 0) ::close(inPipe[1]);
    if (terminal >= 0) ::close(terminal);
    return run;
  }

  // The input is a few bytes: it fits in the pipe or the terminal's buffer at once.
  const int inputTo = terminal >= 0 ? terminal : inPipe[1];
  if (!options.input.empty()) {
    [[maybe_unused]] const ssize_t sent =
        ::write(inputTo, options.input.data(), options.input.size());
  }
  if (inPipe[1] >= 0) ::close(inPipe[1]);

  pollfd readers[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (::poll(readers, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (readers[i].fd < 0 || readers[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(readers[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // A terminal's master side reports EIO once the program's side is closed.
        ::close(readers[i].fd);
        readers[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (terminal >= 0) ::close(terminal);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace corvale::testing
