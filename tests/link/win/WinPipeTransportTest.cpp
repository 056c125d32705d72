#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "commands/Commands.h"
#include "link/SystemTransport.h"
#include "link/win/WinDriverTransport.h"
#include "link/win/WinPipeTransport.h"
#include "tests/link/win/FakeDriverPipes.h"
#include "tests/link/win/ListedInterfaces.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingConsole.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeDriverPipes;
using testing::FirstPath;
using ::testing::HasSubstr;
using testing::ListedInterfaces;
using testing::OtherPath;
using testing::SecondPath;

// A matching path of exactly `length` characters.
std::string PathOfLength(std::size_t length) {
  std::string path = FirstPath;
  path.resize(length, 'x');
  return path;
}

// Every pipe the transport opens, as it asked for it.
struct OpenCall {
  std::string path;
  DWORD access;
  DWORD share;
  bool security_given;
  DWORD creation;
  DWORD flags;
  bool template_given;
};
std::vector<OpenCall> recorded_opens;

HANDLE WINAPI RecordingCreateFile(LPCSTR path, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                                  HANDLE template_file) {
  recorded_opens.push_back(
      {path, access, share, security != nullptr, creation, flags, template_file != nullptr});
  return CreateFileA(path, access, share, security, creation, flags, template_file);
}

struct Listed {
  explicit Listed(std::vector<std::string> paths, std::string fallback = FallbackPath,
                  std::chrono::milliseconds limit = TransferTimeLimit,
                  WinPipeTransport::OpenFileCall open_file = &CreateFileA) {
    auto owned = std::make_unique<WinPipeTransport>(
        std::make_unique<ListedInterfaces>(
            std::vector<testing::Listing>(paths.begin(), paths.end()), visited),
        std::move(fallback), limit, open_file);
    transport = owned.get();
    link.emplace(std::move(owned));
  }
  int visited = 0;
  WinPipeTransport* transport;  // owned by link
  std::optional<ProgrammerLink> link;
  testing::RecordingConsole console;
};

TEST(WinPipeTransportTest, FindProgrammerTakesTheFirstMatchingPathThatFits) {
  struct Case {
    const char* what;
    std::vector<std::string> paths;
    std::optional<std::string> found;
    int visited;
  };
  const std::string upper =
      "\\\\?\\USB#VID_03EB&PID_0004#0001#{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
  const Case cases[] = {
      {"nothing present", {}, std::nullopt, 0},
      {"two programmers: the first in enumeration order",
       {OtherPath, FirstPath, SecondPath, OtherPath},
       FirstPath,
       2},
      {"identifiers in upper case do not match", {upper, OtherPath}, std::nullopt, 2},
      {"a path as long as the buffer holds", {PathOfLength(255)}, PathOfLength(255), 1},
      {"a longer path is refused, the next one used",
       {PathOfLength(256), SecondPath},
       SecondPath,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Listed f(c.paths);
    EXPECT_EQ(f.transport->FindProgrammer(), c.found.has_value());
    EXPECT_EQ(f.visited, c.visited);
    if (c.found) {
      EXPECT_EQ(std::string(f.transport->FoundPath.data()), *c.found);
    }
  }
}

TEST(WinPipeTransportTest, NoProgrammerFoundTriesTheFallbackPath) {
  FakeDriverPipes fake;
  Listed f({OtherPath}, fake.base());
  EXPECT_TRUE(f.link->OpenProgrammer(f.console));
  EXPECT_EQ(std::string(f.transport->ProgrammerPath), fake.base());
  EXPECT_TRUE(f.console.log.empty());
}

TEST(WinPipeTransportTest, NoProgrammerAttachedIsNotFound) {
  // The system's own enumeration, and the fixed fallback path.
  auto owned = std::make_unique<WinPipeTransport>(std::make_unique<SetupApiInterfaces>());
  if (owned->FindProgrammer())
    GTEST_SKIP() << "a programmer is attached: " << owned->FoundPath.data();
  ProgrammerLink link(std::move(owned));
  testing::RecordingConsole console;
  EXPECT_FALSE(link.OpenProgrammer(console));
  EXPECT_THAT(console.log, ElementsAre("Orvane is not found!", ""));

  // The transport a real run builds looks for both driver setups and says so. Under Wine this
  // also shows that it never reaches WinUsb_Initialize, which would end the process.
  ProgrammerLink system(MakeSystemTransport());
  console.log.clear();
  EXPECT_FALSE(system.OpenProgrammer(console));
  EXPECT_THAT(console.log, ElementsAre("Orvane is not found!", NotPresentReason, ""));
}

TEST(WinPipeTransportTest, PipePathsThatDoNotFitAreRefusedWithAReason) {
  // 250 characters fit FoundPath, but not with "\PIPE00" after them.
  for (const std::size_t length : {250u, 300u}) {
    SCOPED_TRACE(length);
    Listed f({PathOfLength(length)});
    EXPECT_FALSE(f.link->OpenProgrammer(f.console));
    ASSERT_EQ(f.console.log.size(), 3u);
    EXPECT_EQ(f.console.log[0], "Orvane is not found!");
    EXPECT_THAT(f.console.log[1], HasSubstr(std::to_string(length + (length == 250 ? 7 : 0)) +
                                            " characters long; at most 255"));
    EXPECT_EQ(f.console.log[2], "");
  }
}

TEST(WinPipeTransportTest, BothPipesAreOpenedWithTheDriversFlagsOnWholePathsOnly) {
  const std::string nowhere = testing::UniquePipeBase();          // no pipe of that name exists
  const std::string fits = PathOfLength(PathBufferSize - 1 - 7);  // with "\PIPE00": 255
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> opened;  // every pipe path asked for, in order
    const char* reason;               // in the log's second line
  };
  const Case cases[] = {
      {"both are tried when the first fails",
       nowhere,
       {nowhere + "\\PIPE00", nowhere + "\\PIPE01"},
       "cannot open "},
      {"a pipe path of 255 characters is used whole",
       fits,
       {fits + "\\PIPE00", fits + "\\PIPE01"},
       "cannot open "},
      {"one character more is refused, not cut",
       PathOfLength(PathBufferSize - 7),
       {},
       "256 characters long; at most 255"},
      {"a device path that does not fit leaves the fallback path",
       PathOfLength(300),
       {std::string(FallbackPath) + "\\PIPE00", std::string(FallbackPath) + "\\PIPE01"},
       "300 characters long; at most 255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorded_opens.clear();
    Listed f({c.path}, FallbackPath, TransferTimeLimit, &RecordingCreateFile);
    EXPECT_FALSE(f.link->OpenProgrammer(f.console));
    std::vector<std::string> opened;
    for (const auto& call : recorded_opens) {
      opened.push_back(call.path);
      // Read and write access, shared for both, no security attributes, only an existing
      // object, no attributes or flags (no overlapped I/O), no template.
      EXPECT_EQ(call.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
      EXPECT_EQ(call.share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
      EXPECT_FALSE(call.security_given);
      EXPECT_EQ(call.creation, static_cast<DWORD>(OPEN_EXISTING));
      EXPECT_EQ(call.flags, 0u);
      EXPECT_FALSE(call.template_given);
    }
    EXPECT_EQ(opened, c.opened);
    ASSERT_EQ(f.console.log.size(), 3u);
    EXPECT_EQ(f.console.log[0], "Orvane is not found!");
    EXPECT_THAT(f.console.log[1], HasSubstr(c.reason));
    EXPECT_EQ(f.console.log[2], "");
  }
}

TEST(WinPipeTransportTest, OnlyOnePipeOpensFailsAndTheNextOpenClosesIt) {
  for (const char* present : {"\\PIPE00", "\\PIPE01"}) {
    SCOPED_TRACE(present);
    const std::string base = testing::UniquePipeBase();
    // One instance only, never reconnected: it shows whether the host closed its end.
    HANDLE server = CreateNamedPipeA((base + present).c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    Listed f({base});
    EXPECT_FALSE(f.link->OpenProgrammer(f.console));
    const bool in = std::string(present) == "\\PIPE00";
    EXPECT_EQ(f.transport->InPipe.valid(), in);
    EXPECT_EQ(f.transport->OutPipe.valid(), !in);
    ASSERT_EQ(f.console.log.size(), 3u);
    EXPECT_EQ(f.console.log[0], "Orvane is not found!");
    EXPECT_THAT(f.console.log[1], HasSubstr(in ? "\\PIPE01: " : "\\PIPE00: "));
    DWORD waiting = 0;
    EXPECT_TRUE(PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr));  // still open

    EXPECT_FALSE(f.link->OpenProgrammer(f.console));
    EXPECT_FALSE(PeekNamedPipe(server, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(f.transport->InPipe.valid() || f.transport->OutPipe.valid());
    CloseHandle(server);
  }
}

TEST(WinPipeTransportTest, EachTransferIsOneWriteOrReadOfItsWholeLength) {
  FakeDriverPipes fake;
  Listed f({OtherPath, fake.base()});
  ASSERT_TRUE(f.link->OpenProgrammer(f.console));
  ProgrammerLink& link = *f.link;
  const auto packet = testing::Pattern(PacketSize, 7);
  link.SendPacket(cmdEchoLoad, std::span<const std::uint8_t, PacketSize>(packet));
  const auto reply = link.ReceivePacket(cmdEchoRead);
  EXPECT_TRUE(std::equal(packet.begin(), packet.end(), reply.begin()));

  const auto block = testing::Pattern(BlockSize, 9);
  link.SetAddress(0);
  link.SendBlock(cmdWriteSram, std::span<const std::uint8_t, BlockSize>(block));
  link.SetAddress(0);
  const auto read = link.ReceiveBlock(cmdReadSram);
  EXPECT_TRUE(std::equal(block.begin(), block.end(), read.begin()));

  // The server records an answer after its write returns, which may be after the host has
  // read it: the records are complete once the server has seen the host close.
  f.link.reset();
  fake.WaitUntilHostCloses();
  EXPECT_THAT(fake.WriteLengths(), ElementsAre(1, 64, 1, 1, 64, 1, 2048, 1, 64, 1));
  EXPECT_THAT(fake.AnswerLengths(), ElementsAre(64, 2048));
}

TEST(WinPipeTransportTest, FailedTransfersRaiseWithWhatHappened) {
  struct Case {
    FakeDriverPipes::Answers answers;
    const char* words;
  };
  const Case cases[] = {
      {FakeDriverPipes::Answers::Half,
       "reading the test pattern back failed: the programmer's answer was cut short"},
      {FakeDriverPipes::Answers::None,
       "reading the test pattern back failed: the programmer did not answer within 5 s"},
      {FakeDriverPipes::Answers::Hangup, "failed: the programmer is gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    FakeDriverPipes fake(std::make_shared<Cartridge>(), c.answers);
    Listed f({fake.base()}, FallbackPath, std::chrono::milliseconds(300));
    ASSERT_TRUE(f.link->OpenProgrammer(f.console));
    try {
      f.link->SendPacket(cmdEchoLoad, std::array<std::uint8_t, PacketSize>{});
      f.link->ReceivePacket(cmdEchoRead);
      ADD_FAILURE() << "no error";
    } catch (const TransferError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.words));
    }
  }
}

}  // namespace
}  // namespace orvane
