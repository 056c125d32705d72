// The cartridge folder as separate programs and the system meet it: a second process, files the
// system refuses to write. POSIX only (fork, users, resource limits, /dev/full).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "commands/Erase.h"
#include "emulator/EmulatorTransport.h"
#include "link/ProgrammerLink.h"
#include "tests/support/Fixture.h"
#include "tests/support/Host.h"
#include "tests/support/RecordingConsole.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::Host;
using testing::TempDir;

// Runs `body` in a child process and returns the text it returned; the child shares nothing
// with this process but what fork gave it, as a second program would not share a lock.
std::string InChild(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0)
    return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(channel[0]);
    const std::string text = body();
    const auto wrote = ::write(channel[1], text.data(), text.size());
    ::_exit(wrote == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child failed: " + text;
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "|";
  return text;
}

// The log of opening the programmer on `folder` in another process.
std::string OpenInAnotherProcess(const fs::path& folder) {
  return InChild([&folder] {
    VirtualClock clock;
    testing::RecordingConsole console;
    ProgrammerLink link(MakeFolderTransport(folder, clock));
    link.OpenProgrammer(console);
    return Joined(console.log);
  });
}

TEST(CartridgeProcessTest, ASecondProgramIsRefusedWhileTheFirstHasTheProgrammer) {
  TempDir dir;
  VirtualClock clock;
  testing::RecordingConsole console;
  auto first = std::make_unique<ProgrammerLink>(MakeFolderTransport(dir.path(), clock));
  ASSERT_TRUE(first->OpenProgrammer(console));
  EXPECT_EQ(OpenInAnotherProcess(dir.path()),
            "Orvane is not found!|The programmer (" + dir.path().string() +
                ") is in use by another program: close that program and try again.||");
  first.reset();
  EXPECT_EQ(OpenInAnotherProcess(dir.path()), "");  // found: nothing logged
}

// ---- Changes the folder cannot keep ----

// What a write, an SRAM clear and a ROM erase give, each on a folder the system refuses.
std::string TransferDetails(const fs::path& folder) {
  VirtualClock clock;
  EmulatorTransport transport(std::make_shared<Cartridge>(folder), clock);
  if (!transport.Open().ok())
    return "not open";
  Host host{transport};
  std::string details;
  for (const auto& result : {host.SetAddress(6 << 20), host.WriteBlock(cmdWriteRom, 0x00),
                             host.Packet(cmdEraseSram), host.Packet(cmdEraseRom)}) {
    const bool failed = result.status == TransferStatus::Failed;
    details += std::string(failed                                ? "failed"
                           : result.status == TransferStatus::Ok ? "ok"
                                                                 : "other") +
               ": " + result.detail + "|";
  }
  return details;
}

void AsAnotherUserThanRoot() {
  if (::geteuid() != 0)
    return;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
    ::_exit(2);
}

struct RefusalCase {
  const char* name;
  void (*refuse)(const fs::path& folder);  // run in the child, before it takes the folder
  std::string reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.name;
}

class FolderRefusesWrites : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FolderRefusesWrites, EachTransferThatChangedItFailsNamingTheFileAndReason) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  const fs::path folder = dir / "cart";
  { Cartridge made(folder); }
  // Open to every user up to the folder, as a shared folder would be.
  fs::permissions(dir.path(), fs::perms::all);
  const auto before = testing::ReadAll(folder / "rom.bin");
  const std::string details = InChild([&] {
    c.refuse(folder);
    return TransferDetails(folder);
  });
  const std::string failed = "failed: cannot write " + folder.string();
  EXPECT_EQ(details, "ok: |" + failed + "/rom.bin: " + c.reason + "|" + failed + "/sram.bin: " +
                         c.reason + "|" + failed + "/erase-started: " + c.reason + "|");
  EXPECT_EQ(testing::ReadAll(folder / "rom.bin"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FolderRefusesWrites,
    ::testing::Values(
        RefusalCase{"ReadOnlyFolderAndFiles",
                    [](const fs::path& folder) {
                      for (const char* file : {"rom.bin", "sram.bin"})
                        fs::permissions(folder / file, fs::perms::owner_read |
                                                           fs::perms::group_read |
                                                           fs::perms::others_read);
                      fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                  fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
                      AsAnotherUserThanRoot();  // root writes whatever the permissions say
                    },
                    "Permission denied"},
        RefusalCase{"NoRoomForAnyByte",
                    [](const fs::path&) {
                      // A file size limit of nothing: each write fails as on a full disk, the
                      // system saying "too large" where the disk says "no space".
                      std::signal(SIGXFSZ, SIG_IGN);
                      const rlimit limit{0, 0};
                      ::setrlimit(RLIMIT_FSIZE, &limit);
                    },
                    "File too large"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CartridgeProcessTest, AMissingFileAReadOnlyFolderCannotHoldIsNamed) {
  TempDir dir;
  const fs::path folder = dir / "cart";
  { Cartridge made(folder); }
  fs::remove(folder / "sram.bin");
  fs::permissions(dir.path(), fs::perms::all);
  const std::string said = InChild([&folder] {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    AsAnotherUserThanRoot();
    try {
      Cartridge cartridge(folder);
      return std::string("taken");
    } catch (const std::runtime_error& error) {
      return std::string(error.what());
    }
  });
  EXPECT_EQ(said, "cannot create " + (folder / "sram.bin").string() + ": Permission denied");
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(folder / "sram.bin.new"));
}

TEST(CartridgeProcessTest, AFullDiskFailsTheWrite) {
  BackingFile full("/dev/full");
  try {
    full.Write(100, std::vector<std::uint8_t>(BlockSize, 0));
    ADD_FAILURE() << "a write to a full disk succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "cannot write /dev/full: No space left on device");
  }
}

TEST(CartridgeProcessTest, ACommandOnAReadOnlyFolderLogsOneErrorLine) {
  TempDir dir;
  const fs::path folder = dir / "cart";
  { Cartridge made(folder); }
  fs::permissions(dir.path(), fs::perms::all);
  const std::string log = InChild([&folder] {
    fs::permissions(folder / "sram.bin", fs::perms::owner_read | fs::perms::others_read);
    AsAnotherUserThanRoot();
    VirtualClock clock;
    testing::RecordingConsole console;
    console.operation_type = Memory::Sram;
    ProgrammerLink link(MakeFolderTransport(folder, clock));
    CommandContext context{link, console, clock, {}, {}, folder.parent_path() / "backups"};
    const bool failed = RunErase(context) == CommandResult::Failed;
    return std::string(failed ? "failed|" : "not failed|") + Joined(console.log);
  });
  // The SRAM is read for its backup before the erase fails to change it.
  EXPECT_EQ(log.rfind("failed|SRAM backup: " + (dir / "backups").string(), 0), 0u) << log;
  EXPECT_NE(log.find("|Erasing...|Error: "), std::string::npos) << log;
  EXPECT_NE(log.find("cannot write " + (folder / "sram.bin").string() + ": Permission denied"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Error: "), log.rfind("Error: ")) << "one error line: " << log;
}

}  // namespace
}  // namespace orvane
