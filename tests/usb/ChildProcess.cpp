/*
 * Runs a program as a child process and gathers its exit status and both output streams, under a
 * time limit. RunChild resolves the program and builds the argument and environment arrays before
 * it forks; the child then only rewires descriptors, changes folder and user, and executes. The
 * parent drains both pipes until they close or the deadline passes, and reaps the child last.
 * PreloadEnvironment is a separate helper whose entries a caller can put in the setup's
 * environment.
 */
#include "tests/usb/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/SharedVirtualClock.h"

extern char** environ;

namespace orvane::usbtest {

namespace {

// Each entry is split at its first '=', so "A=b=c" gives the name A and the value "b=c". Going
// through a map leaves one entry per name, with the change winning over the inherited value.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& changes) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos)
      merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : changes)
    merged[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : merged)
    entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the strings themselves, so the texts must outlive the result and stay
// unmodified. The closing null is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A program named without a folder is looked up in PATH, as a shell would.
std::string ProgramPath(const std::string& name) {
  if (name.find('/') != std::string::npos)
    return name;
  // This process's PATH is searched, not one given in the setup's environment.
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  // execve does no search of its own, so a name found nowhere is then tried relative to the
  // child's working folder.
  return name;
}

// Only async-signal-safe calls between fork and exec: this process has other threads.
[[noreturn]] void BecomeChild(const ChildSetup& setup, int out, int err, char** argv, char** envp) {
  // The child leads its own process group, so that the parent can kill it together with its
  // descendants in that group.
  setpgid(0, 0);
  const int null = open("/dev/null", O_RDONLY);
  // dup2 leaves close-on-exec off on the copies, so the standard streams survive execve while the
  // original pipe ends close.
  if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
      dup2(err, STDERR_FILENO) < 0) {
    _exit(126);
  }
  if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0)
    _exit(126);
  // The user goes last: once setuid has given up root, the groups could no longer be changed.
  if (setup.user && (setgroups(0, nullptr) != 0 || setgid(setup.user->second) != 0 ||
                     setuid(setup.user->first) != 0)) {
    _exit(126);
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

}  // namespace

ChildRun RunChild(const ChildSetup& setup) {
  std::vector<std::string> arguments = setup.argv;
  if (arguments.empty())
    throw std::invalid_argument("no program to run");
  arguments[0] = ProgramPath(arguments[0]);
  std::vector<std::string> environment = MergedEnvironment(setup.environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  std::array<int, 2> out{};
  std::array<int, 2> err{};
  // Close-on-exec keeps a child started meanwhile by another thread from holding a write end past
  // its exec, which would delay end of file here.
  if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0)
    BecomeChild(setup, out[1], err[1], argv.data(), envp.data());
  // End of file comes only when every write end is closed, the parent's copies included.
  close(out[1]);
  close(err[1]);

  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + setup.time_limit;
  // Both pipes are watched together: a child blocked on a full error pipe would never finish its
  // output if they were read in turn.
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  std::array<char, 65536> buffer{};
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      // The group kill fails if the child has not reached setpgid yet; the second kill covers that
      // case.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // Any event leads to a read, hang-ups included, so the last bytes are taken before read
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      const ssize_t got = read(fds[i].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, and the cleanup below uses the same mark to avoid
        // closing twice.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (const auto& fd : fds) {
    if (fd.fd >= 0)
      close(fd.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL (9), as after a timeout, reports 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

std::map<std::string, std::string> PreloadEnvironment(const SharedVirtualClock* clock) {
  const char* preload = std::getenv("LD_PRELOAD");
  const char* asan = std::getenv("ASAN_OPTIONS");
  // The loader searches preloaded libraries from left to right, so umockdev's comes first, then
  // the clock's, then those already set for this process.
  std::string preloads = "libumockdev-preload.so.0";
  if (clock != nullptr)
    preloads += std::string(":") + ORVANE_VIRTUAL_CLOCK_PRELOAD;
  if (preload != nullptr && *preload != '\0')
    preloads += std::string(":") + preload;
  // A sanitized child would refuse to start with a library loaded ahead of its runtime.
  std::string asan_options = "verify_asan_link_order=0";
  // Later options override earlier ones, so this setting holds even if the inherited text sets it
  // otherwise.
  if (asan != nullptr && *asan != '\0')
    asan_options = std::string(asan) + ":" + asan_options;
  std::map<std::string, std::string> entries{{"LD_PRELOAD", preloads},
                                             {"ASAN_OPTIONS", asan_options}};
  if (clock != nullptr)
    entries[VirtualTimeVariable] = clock->file().string();
  return entries;
}

}  // namespace orvane::usbtest
