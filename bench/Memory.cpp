#include "bench/Memory.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <vector>

extern char** environ;

namespace orvane::bench {

long OwnPeakKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0)
      return std::stol(line.substr(6));
  }
  return -1;
}

long long OwnReadBytes() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0)
      return std::stoll(line.substr(6));
  }
  return -1;
}

ChildCost CostOfChild(const std::string& self, const std::string& name, const std::string& arg,
                      const std::string& out) {
  std::vector<std::string> args{self, "--run", name, arg, out};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child reports its own high-water mark: with posix_spawn's shared-memory start, the
  // kernel's ru_maxrss for the child would include the parent's resident size.
  const std::string report = out + ".peak";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildCost cost;
  if (spawned != 0)
    return cost;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return cost;
  std::ifstream(report) >> cost.peak_kib >> cost.read_bytes;
  return cost;
}

}  // namespace orvane::bench
