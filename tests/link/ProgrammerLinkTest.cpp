#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "link/ProgrammerLink.h"
#include "tests/support/RecordingConsole.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;

// Records every write as one transfer and answers reads from a queue of scripted results.
class ScriptedTransport : public Transport {
 public:
  OpenResult Open() override {
    ++opens;
    return next_open;
  }
  TransferResult Write(std::span<const std::uint8_t> bytes) override {
    writes.emplace_back(bytes.begin(), bytes.end());
    if (!write_results.empty()) {
      auto result = write_results.front();
      write_results.pop_front();
      return result;
    }
    return {TransferStatus::Ok, bytes.size(), {}};
  }
  TransferResult Read(std::span<std::uint8_t> bytes) override {
    reads.push_back(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(i);
    if (!read_results.empty()) {
      auto result = read_results.front();
      read_results.pop_front();
      return result;
    }
    return {TransferStatus::Ok, bytes.size(), {}};
  }

  OpenResult next_open{true, true, {}};
  int opens = 0;
  std::vector<std::vector<std::uint8_t>> writes;
  std::vector<std::size_t> reads;
  std::deque<TransferResult> write_results;
  std::deque<TransferResult> read_results;
};

struct LinkFixture : ::testing::Test {
  LinkFixture() {
    auto owned = std::make_unique<ScriptedTransport>();
    transport = owned.get();
    link = std::make_unique<ProgrammerLink>(std::move(owned));
  }
  ScriptedTransport* transport;
  std::unique_ptr<ProgrammerLink> link;
  testing::RecordingConsole console;
};

TEST_F(LinkFixture, SetAddressSendsCodeThenLittleEndianAddressAndZeros) {
  link->SetAddress(0x3FFEF0);
  ASSERT_EQ(transport->writes.size(), 2u);
  EXPECT_THAT(transport->writes[0], ElementsAre(0xBA));
  std::vector<std::uint8_t> expected(64, 0);
  expected[0] = 0xF0;
  expected[1] = 0xFE;
  expected[2] = 0x3F;
  EXPECT_EQ(transport->writes[1], expected);
}

TEST_F(LinkFixture, EveryTransferIsTheCodeByteThenItsPayload) {
  link->SendBlock(cmdWriteRom, std::array<std::uint8_t, BlockSize>{});
  link->ReceiveBlock(cmdReadSram);
  link->SendPacket(cmdEchoLoad, std::array<std::uint8_t, PacketSize>{});
  const auto reply = link->ReceivePacket(cmdEchoRead);
  ASSERT_EQ(transport->writes.size(), 6u);
  EXPECT_THAT(transport->writes[0], ElementsAre(cmdWriteRom));
  EXPECT_EQ(transport->writes[1].size(), 2048u);
  EXPECT_THAT(transport->writes[2], ElementsAre(cmdReadSram));
  EXPECT_THAT(transport->writes[3], ElementsAre(cmdEchoLoad));
  EXPECT_EQ(transport->writes[4].size(), 64u);
  EXPECT_THAT(transport->writes[5], ElementsAre(cmdEchoRead));
  // Reads are whole-length, one transfer each.
  EXPECT_THAT(transport->reads, ElementsAre(2048u, 64u));
  EXPECT_EQ(reply[63], 63);
}

TEST_F(LinkFixture, OpenFailureLogsNotFoundAndAnEmptyLine) {
  transport->next_open = {true, false, {}};
  EXPECT_FALSE(link->OpenProgrammer(console));
  EXPECT_THAT(console.log, ElementsAre("Orvane is not found!", ""));
  transport->next_open = {false, false, "permission denied: install the udev rule"};
  EXPECT_FALSE(link->OpenProgrammer(console));
  EXPECT_THAT(console.log, ElementsAre("Orvane is not found!", "", "Orvane is not found!",
                                       "permission denied: install the udev rule", ""));
  EXPECT_EQ(link->open_failure_reason(), "permission denied: install the udev rule");
  transport->next_open = {true, true, {}};
  EXPECT_TRUE(link->OpenProgrammer(console));
  EXPECT_EQ(console.log.size(), 5u);
  EXPECT_EQ(link->open_failure_reason(), "");  // a success forgets the last failure
  EXPECT_EQ(transport->opens, 3);
}

TEST_F(LinkFixture, FailedShortAndTimedOutTransfersRaise) {
  struct Case {
    TransferResult result;
    const char* words;
  };
  const Case cases[] = {
      {{TransferStatus::Timeout, 0, {}},
       "reading a ROM block failed: the programmer did not answer within 5 s"},
      {{TransferStatus::Ok, 1024, {}},
       "reading a ROM block failed: the programmer's answer was cut short"},
      {{TransferStatus::NoDevice, 0, {}}, "reading a ROM block failed: the programmer is gone"},
      {{TransferStatus::Failed, 0, "stall"},
       "reading a ROM block failed: the system reported an error (stall)"},
  };
  for (const auto& c : cases) {
    transport->read_results.push_back(c.result);
    try {
      link->ReceiveBlock(cmdReadRom);
      ADD_FAILURE() << "no error for " << c.words;
    } catch (const TransferError& error) {
      EXPECT_STREQ(error.what(), c.words);
    }
  }
  // A code byte that does not go out stops the transfer before its payload.
  transport->writes.clear();
  transport->write_results.push_back({TransferStatus::Timeout, 0, {}});
  EXPECT_THROW(link->SendBlock(cmdWriteRom, std::array<std::uint8_t, BlockSize>{}), TransferError);
  EXPECT_EQ(transport->writes.size(), 1u);
}

}  // namespace
}  // namespace orvane
