#include "tests/support/Unprivileged.h"

#ifndef _WIN32
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#endif

namespace orvane::testing {

#ifdef _WIN32

bool RanAsUnprivilegedUser() {
  return false;
}

#else

namespace {

namespace fs = std::filesystem;

// Set in the child: a child that is still not stopped fails instead of starting another.
constexpr const char* kChildVariable = "ORVANE_TEST_UNPRIVILEGED_CHILD";

struct User {
  uid_t uid;
  gid_t gid;
};

bool FindNobody(User& user) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr)
    return false;
  const group* nogroup = getgrnam("nogroup");
  user = {nobody->pw_uid, nogroup ? nogroup->gr_gid : nobody->pw_gid};
  return true;
}

// A folder only root may change, holding a copy of this executable anyone may run, and a
// temporary folder of the user's own.
class ChildFolder {
 public:
  explicit ChildFolder(const User& user) {
    std::string pattern = (fs::temp_directory_path() / "orvane-unprivileged-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
      return;
    root_ = pattern;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file("/proc/self/exe", executable());
    fs::permissions(executable(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    fs::create_directory(temp());
    if (chown(temp().c_str(), user.uid, user.gid) != 0)
      root_.clear();
  }
  ~ChildFolder() {
    std::error_code ignored;
    if (!root_.empty())
      fs::remove_all(root_, ignored);
  }
  bool made() const { return !root_.empty(); }
  fs::path executable() const { return root_ / "tests"; }
  fs::path temp() const { return root_ / "tmp"; }

 private:
  fs::path root_;
};

// Runs `executable` with `filter` as `user`; its stdout and stderr together in `output`.
int RunAs(const User& user, const ChildFolder& folder, const std::string& filter,
          std::string& output) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0)
    return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    const std::string executable = folder.executable().string();
    const std::string filter_option = "--gtest_filter=" + filter;
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0 ||
        setenv("TMPDIR", folder.temp().c_str(), 1) != 0 || setenv(kChildVariable, "1", 1) != 0 ||
        chdir(folder.temp().c_str()) != 0) {
      std::perror("switching to the unprivileged user");
      _exit(126);
    }
    execl(executable.c_str(), executable.c_str(), filter_option.c_str(), "--gtest_color=no",
          static_cast<char*>(nullptr));
    std::perror("exec");
    _exit(127);
  }
  close(pipe_ends[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0)
      output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  if (pid < 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool RanAsUnprivilegedUser() {
  User user{};
  if (geteuid() != 0 || !FindNobody(user))
    return false;
  if (std::getenv(kChildVariable) != nullptr) {
    ADD_FAILURE() << "the user switched to is still not stopped by permission bits";
    return true;
  }
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test.test_suite_name()) + "." + test.name();
  ChildFolder folder(user);
  if (!folder.made()) {
    ADD_FAILURE() << "could not make a folder for user nobody to run " << name;
    return true;
  }
  std::string output;
  const int status = RunAs(user, folder, name, output);
  std::printf("--- %s as user nobody:\n%s---\n", name.c_str(), output.c_str());
  // One test ran, and it passed: no skip, no filter that matched nothing.
  EXPECT_EQ(status, 0) << name << " as user nobody";
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << name << " did not run";
  EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << name << " skipped as nobody";
  return true;
}

#endif

}  // namespace orvane::testing
