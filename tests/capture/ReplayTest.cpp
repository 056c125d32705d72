// A capture played back as the programmer: the commands run as they ran, and the first transfer
// that is not the capture's is named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>

#include "capture/Pcapng.h"
#include "capture/ReplayTransport.h"
#include "capture/Usbmon.h"
#include "link/Codes.h"
#include "tests/capture/CaptureSupport.h"

namespace orvane {
namespace {

using testing::CommandCase;
using ::testing::HasSubstr;
using testing::ReadAll;
using testing::TempDir;

struct ReplayCase {
  CommandCase command;
  const char* fault = "";
};

void PrintTo(const ReplayCase& c, std::ostream* out) {
  *out << c.command.name << " " << c.fault;
}

class ReplayMatches : public ::testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayMatches, TheCommandRunsAsItRan) {
  const ReplayCase& c = GetParam();
  TempDir dir;
  const auto captured = testing::RunCaptured(c.command, dir, c.fault);
  ASSERT_TRUE(captured.capture.error.empty()) << captured.capture.error;
  const auto dumped = ReadAll(dir / "dump.bin");
  std::filesystem::remove(dir / "dump.bin");
  // The replay's backup takes the same name as the run's.
  std::filesystem::remove_all(dir / "backups");

  VirtualClock clock;
  ReplayTransport replay(captured.capture.exchanges);
  const auto replayed = testing::RunCommand(c.command, replay, clock, dir);
  EXPECT_EQ(replayed.result, captured.run.result);
  EXPECT_EQ(replayed.log, captured.run.log);
  EXPECT_EQ(ReadAll(dir / "dump.bin"), dumped);
  EXPECT_EQ(replay.difference(), std::nullopt);
  EXPECT_EQ(replay.replayed(), replay.exchanges());
  EXPECT_GT(replay.exchanges(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ReplayMatches,
    ::testing::Values(ReplayCase{{"detect", RunDetect}},
                      ReplayCase{{"detect", RunDetect}, "echo-corrupt"},
                      ReplayCase{{"read", RunDump, Memory::Rom, "10000"}},
                      ReplayCase{{"read", RunDump, Memory::Sram, "8192"}},
                      ReplayCase{{"write", RunProgram, Memory::Rom, "", true}},
                      ReplayCase{{"write", RunProgram, Memory::Sram, "", true}},
                      ReplayCase{{"verify", RunVerify, Memory::Rom, "", true}},
                      ReplayCase{{"erase", RunErase, Memory::Rom}},
                      ReplayCase{{"erase", RunErase, Memory::Sram}},
                      ReplayCase{{"read", RunDump, Memory::Rom, "8192"}, "timeout@2"},
                      ReplayCase{{"read", RunDump, Memory::Rom, "8192"}, "unplug@1"},
                      ReplayCase{{"read", RunDump, Memory::Rom, "8192"}, "short-read@1"},
                      ReplayCase{{"read", RunDump, Memory::Rom, "8192"}, "flip@0"},
                      ReplayCase{{"write", RunProgram, Memory::Sram, "", true}, "timeout@1"}),
    [](const auto& test) {
      const ReplayCase& c = test.param;
      std::string name = std::string(c.command.name) +
                         (c.command.memory == Memory::Sram ? "Sram" : "Rom") + c.fault;
      std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
      return name;
    });

// ---- A command that is not the capture's ----

struct DiffersCase {
  CommandCase command;
  std::vector<std::string> words;  // in the difference, in a user's terms
  bool command_done = false;       // the command itself ended well
};

TEST(ReplayDiffersTest, TheFirstDifferenceIsNamed) {
  const DiffersCase cases[] = {
      {{"detect", RunDetect},
       {"exchange 1 (a write of 1 byte to endpoint 0x02)", "sending the test pattern",
        "the capture holds", "setting the address"}},
      {{"read sram", RunDump, Memory::Sram, "8192"},
       {"exchange 7 ", "reading an SRAM block", "reading a ROM block"}},
      {{"read more", RunDump, Memory::Rom, "16384"},
       {"exchange 15: the command made a write of 1 byte", "the capture ends after 14 exchanges"}},
      {{"read less", RunDump, Memory::Rom, "4096"},
       {"the commands ended after 10 of the capture's 14 exchanges"},
       true},
      {{"write", RunProgram, Memory::Rom, "", true}, {"exchange 1 ", "starting the ROM erase"}},
  };
  TempDir dir;
  const auto captured = testing::RunCaptured({"read", RunDump, Memory::Rom, "8192"}, dir);
  ASSERT_EQ(captured.capture.exchanges.size(), 14u);
  for (const DiffersCase& c : cases) {
    VirtualClock clock;
    ReplayTransport replay(captured.capture.exchanges);
    const auto run = testing::RunCommand(c.command, replay, clock, dir);
    EXPECT_EQ(run.result == CommandResult::Done, c.command_done) << c.command.name;
    const auto difference = replay.difference();
    ASSERT_TRUE(difference) << c.command.name;
    for (const std::string& words : c.words)
      EXPECT_THAT(*difference, HasSubstr(words)) << c.command.name;
    if (!c.command_done) {
      // Once parted, the replay answers nothing more.
      const std::uint8_t byte = cmdReadRom;
      EXPECT_EQ(replay.Write(std::span(&byte, 1)).status, TransferStatus::Failed);
      EXPECT_EQ(replay.difference(), difference);
    }
  }
}

Exchange Written(std::vector<std::uint8_t> data, std::size_t length) {
  Exchange exchange;
  exchange.length = length;
  exchange.transferred = length;
  exchange.data = std::move(data);
  return exchange;
}

Exchange Read(std::vector<std::uint8_t> data, std::size_t length) {
  Exchange exchange = Written(std::move(data), length);
  exchange.read = true;
  return exchange;
}

TEST(ReplayTransportTest, ComparesEndpointLengthAndBytesWritten) {
  struct Case {
    const char* name;
    Exchange expected;
    bool read;
    std::vector<std::uint8_t> bytes;  // written, or as many as read
    const char* difference;           // none: the transfer matches
  };
  const Case cases[] = {
      {"same write", Written({1, 2, 3}, 3), false, {1, 2, 3}, nullptr},
      {"same read", Read({7, 8}, 2), true, {0, 0}, nullptr},
      {"a read for a write",
       Written({0xBA}, 1),
       true,
       {0},
       "exchange 1: the command made a read of 1 byte from endpoint 0x81, the capture has a "
       "write of 1 byte to endpoint 0x02 (BA: setting the address)"},
      {"a write for a read",
       Read({1}, 1),
       false,
       {0x1A},
       "exchange 1: the command made a write of 1 byte to endpoint 0x02 (1A: reading a ROM "
       "block), the capture has a read of 1 byte from endpoint 0x81"},
      {"another length",
       Written({1, 2}, 2),
       false,
       {1, 2, 3},
       "exchange 1: the command made a write of 3 bytes to endpoint 0x02 (01 02 03), the capture "
       "has a write of 2 bytes to endpoint 0x02 (01 02)"},
      {"other bytes",
       Written({1, 2, 3, 4, 5}, 5),
       false,
       {1, 2, 3, 9, 5},
       "exchange 1 (a write of 5 bytes to endpoint 0x02, from byte 3): the command sent 09 05, "
       "the capture holds 04 05"},
      {"a long run shown in part", Written(std::vector<std::uint8_t>(20, 0), 20), false,
       std::vector<std::uint8_t>(20, 0xFF),
       "exchange 1 (a write of 20 bytes to endpoint 0x02): the command sent FF FF FF FF FF FF FF "
       "FF ..., the capture holds 00 00 00 00 00 00 00 00 ..."},
      // A capture may keep only the first bytes of a long write: the rest are not known.
      {"a write kept in part", Written({1, 2}, 4), false, {1, 2, 3, 4}, nullptr},
  };
  for (const Case& c : cases) {
    ReplayTransport replay({c.expected});
    ASSERT_TRUE(replay.Open().ok()) << c.name;
    std::vector<std::uint8_t> bytes = c.bytes;
    const TransferResult result = c.read ? replay.Read(bytes) : replay.Write(bytes);
    if (c.difference) {
      EXPECT_EQ(replay.difference(), std::string(c.difference)) << c.name;
      EXPECT_EQ(result.status, TransferStatus::Failed) << c.name;
    } else {
      EXPECT_EQ(replay.difference(), std::nullopt) << c.name;
      EXPECT_EQ(result.status, TransferStatus::Ok) << c.name;
      EXPECT_EQ(result.transferred, c.bytes.size()) << c.name;
      if (c.read) {
        EXPECT_EQ(bytes, c.expected.data) << c.name;
      }
    }
  }
}

TEST(ReplayTransportTest, AnswersWithTheCapturesResult) {
  Exchange timed_out = Read({5, 6, 7}, 8);
  timed_out.status = TransferStatus::Timeout;
  timed_out.transferred = 5;  // two bytes more came than the capture kept
  timed_out.detail = "LIBUSB_ERROR_TIMEOUT";
  ReplayTransport replay({timed_out});
  std::vector<std::uint8_t> bytes(8, 0xEE);
  const TransferResult result = replay.Read(bytes);
  EXPECT_EQ(result.status, TransferStatus::Timeout);
  EXPECT_EQ(result.transferred, 5u);
  EXPECT_EQ(result.detail, "LIBUSB_ERROR_TIMEOUT");
  EXPECT_THAT(bytes, ::testing::ElementsAre(5, 6, 7, 0, 0, 0xEE, 0xEE, 0xEE));
}

TEST(ReplayTransportTest, ACaptureWithoutTransfersIsAProgrammerNotFound) {
  TempDir dir;
  { const PcapngWriter writer((dir / "empty.pcapng").string()); }
  const CaptureExchanges capture = ExchangesFromCapture(ReadAll(dir / "empty.pcapng"));
  EXPECT_TRUE(capture.error.empty()) << capture.error;
  ReplayTransport replay(capture.exchanges);
  VirtualClock clock;
  const auto run = testing::RunCommand({"detect", RunDetect}, replay, clock, dir);
  EXPECT_EQ(run.result, CommandResult::NotFound);
  EXPECT_EQ(replay.difference(), std::nullopt);
}

// ---- Captures from elsewhere ----

TEST(CaptureParserTest, FilesThatAreNoCaptureAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  const Case cases[] = {
      {"empty", {}, "it is empty"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a pcapng file"},
      {"classic pcap",
       {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a pcapng file"},
      {"a section header alone, cut short", {0x0A, 0x0D, 0x0D, 0x0A, 28, 0, 0, 0}, "cut short"},
      {"a section of no known byte order",
       {0x0A, 0x0D, 0x0D, 0x0A, 12, 0, 0, 0, 1, 2, 3, 4, 12, 0, 0, 0},
       "byte order"},
  };
  for (const Case& c : cases) {
    const CaptureExchanges capture = ExchangesFromCapture(c.bytes);
    EXPECT_THAT(capture.error, HasSubstr(c.error)) << c.name;
    EXPECT_TRUE(capture.exchanges.empty()) << c.name;
  }
}

bool SameExchange(const Exchange& a, const Exchange& b) {
  return a.read == b.read && a.length == b.length && a.data == b.data && a.status == b.status &&
         a.transferred == b.transferred;
}

TEST(CaptureParserTest, ACaptureCutAnywhereKeepsTheTransfersBefore) {
  TempDir dir;
  const auto captured = testing::RunCaptured({"detect", RunDetect}, dir);
  const auto file = ReadAll(dir / "run.pcapng");
  const auto& whole = captured.capture.exchanges;
  std::size_t last_count = 0;
  for (std::size_t size = 0; size <= file.size(); ++size) {
    const CaptureExchanges cut = ExchangesFromCapture(std::span(file).first(size));
    ASSERT_LE(cut.exchanges.size(), whole.size()) << size;
    ASSERT_GE(cut.exchanges.size(), last_count) << size;
    last_count = cut.exchanges.size();
    for (std::size_t i = 0; i < cut.exchanges.size(); ++i)
      ASSERT_TRUE(SameExchange(cut.exchanges[i], whole[i])) << size << " " << i;
  }
  EXPECT_EQ(last_count, whole.size());
}

TEST(CaptureParserTest, ADamagedBlockEndsTheCaptureThere) {
  TempDir dir;
  const auto captured = testing::RunCaptured({"detect", RunDetect}, dir);
  auto file = ReadAll(dir / "run.pcapng");
  const PcapngContents contents = ParsePcapng(file);
  ASSERT_TRUE(contents.error.empty());
  // The section and interface blocks, then the first two packets: damage the third's length.
  std::size_t offset = 0;
  for (int block = 0; block < 4; ++block)
    offset += static_cast<std::size_t>(file[offset + 4] | (file[offset + 5] << 8));
  file[offset + 4] = 13;
  const PcapngContents damaged = ParsePcapng(file);
  EXPECT_EQ(damaged.error, "a block's length is damaged");
  EXPECT_EQ(damaged.packets.size(), 2u);
  const CaptureExchanges exchanges = ExchangesFromCapture(file);
  EXPECT_TRUE(exchanges.error.empty());
  EXPECT_EQ(exchanges.exchanges.size(), 1u);
}

// A capture of a whole bus, written record by record.
class BusCapture {
 public:
  explicit BusCapture(const std::string& path) : writer_(path) {}
  void Add(char type, std::uint64_t urb, std::uint8_t endpoint, std::vector<std::uint8_t> data,
           std::uint32_t length, std::uint8_t device = 2, std::uint8_t xfer_type = 3) {
    UsbmonRecord record;
    record.type = type;
    record.urb_id = urb;
    record.endpoint = endpoint;
    record.device = device;
    record.xfer_type = xfer_type;
    record.length = length;
    record.captured = static_cast<std::uint32_t>(data.size());
    writer_.Append(std::chrono::microseconds(0), EncodeUsbmonHeader(record), data, {});
  }

 private:
  PcapngWriter writer_;
};

// A pcapng file as another host's tools write one: in either byte order, with the 64-byte
// usbmon headers or the 48-byte ones of link type 189.
class ForeignCapture {
 public:
  ForeignCapture(bool big_endian, bool short_headers)
      : big_endian_(big_endian), short_headers_(short_headers) {
    Block(0x0A0D0D0A, [&] {
      Put(0x1A2B3C4D, 4);
      Put(1, 2);
      Put(0, 2);
      Put(~0ull, 8);
    });
    Block(1, [&] {
      Put(short_headers ? LinkTypeUsbmonShort : LinkTypeUsbmon, 2);
      Put(0, 2);
      Put(0, 4);
    });
  }
  // One of Orvane's packets, its usbmon header laid out as this host's.
  void Add(const PcapngPacket& packet) {
    std::vector<std::uint8_t> data = packet.data;
    // The header's integers, as offset and size.
    const std::pair<std::size_t, std::size_t> fields[] = {{0, 8},  {12, 2}, {16, 8}, {24, 4},
                                                          {28, 4}, {32, 4}, {36, 4}, {48, 4},
                                                          {52, 4}, {56, 4}, {60, 4}};
    for (const auto& [offset, size] : fields) {
      if (big_endian_)
        std::reverse(data.begin() + static_cast<long>(offset),
                     data.begin() + static_cast<long>(offset + size));
    }
    if (short_headers_)
      data.erase(data.begin() + UsbmonShortHeaderSize, data.begin() + UsbmonHeaderSize);
    Block(6, [&] {
      Put(0, 4);
      Put(0, 4);
      Put(0, 4);
      Put(data.size(), 4);
      Put(data.size(), 4);
      Bytes(data);
      if (!packet.comment.empty()) {
        Put(1, 2);
        Put(packet.comment.size(), 2);
        Bytes(std::vector<std::uint8_t>(packet.comment.begin(), packet.comment.end()));
        Put(0, 4);
      }
    });
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  void Put(std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t shift = 8 * (big_endian_ ? size - 1 - i : i);
      bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  void Bytes(const std::vector<std::uint8_t>& data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    while (bytes_.size() % 4 != 0)
      bytes_.push_back(0);
  }
  template <typename Body>
  void Block(std::uint32_t type, Body body) {
    const std::size_t start = bytes_.size();
    Put(type, 4);
    Put(0, 4);
    body();
    const std::size_t length = bytes_.size() - start + 4;
    Put(length, 4);
    std::vector<std::uint8_t> field;
    std::swap(field, bytes_);
    Put(length, 4);
    std::swap(field, bytes_);
    std::copy(field.begin(), field.end(), bytes_.begin() + static_cast<long>(start + 4));
  }

  bool big_endian_;
  bool short_headers_;
  std::vector<std::uint8_t> bytes_;
};

TEST(CaptureParserTest, CapturesOfOtherHostsAndOlderHeadersReplayAlike) {
  TempDir dir;
  const auto captured =
      testing::RunCaptured({"read", RunDump, Memory::Rom, "8192"}, dir, "timeout@2");
  const auto& ours = captured.capture.exchanges;
  ASSERT_FALSE(ours.empty());
  ASSERT_EQ(ours.back().status, TransferStatus::Timeout);
  PcapngContents contents = ParsePcapng(ReadAll(dir / "run.pcapng"));
  // The system's words on the failure, as a packet comment.
  contents.packets.back().comment = "LIBUSB_ERROR_TIMEOUT";
  for (const bool big_endian : {false, true}) {
    for (const bool short_headers : {false, true}) {
      ForeignCapture foreign(big_endian, short_headers);
      for (const PcapngPacket& packet : contents.packets)
        foreign.Add(packet);
      const CaptureExchanges theirs = ExchangesFromCapture(foreign.bytes());
      ASSERT_TRUE(theirs.error.empty()) << theirs.error;
      ASSERT_EQ(theirs.exchanges.size(), ours.size()) << big_endian << short_headers;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        EXPECT_TRUE(SameExchange(theirs.exchanges[i], ours[i])) << big_endian << short_headers << i;
      }
      EXPECT_EQ(theirs.exchanges.back().detail, "LIBUSB_ERROR_TIMEOUT");
    }
  }
}

TEST(CaptureParserTest, OnlyTheProgrammersBulkTransfersAreReplayed) {
  TempDir dir;
  const std::string path = (dir / "bus.pcapng").string();
  {
    BusCapture bus(path);
    bus.Add('C', 1, WriteEndpoint, {}, 1);  // began before the capture
    bus.Add('S', 2, 0x80, {}, 18, 2, 2);    // a control transfer
    bus.Add('C', 2, 0x80, std::vector<std::uint8_t>(18, 1), 18, 2, 2);
    bus.Add('S', 3, 0x83, {}, 64);  // another endpoint
    bus.Add('C', 3, 0x83, std::vector<std::uint8_t>(64, 1), 64);
    bus.Add('S', 4, WriteEndpoint, {0xDA}, 1);     // the programmer's first
    bus.Add('S', 5, WriteEndpoint, {0xBA}, 1, 7);  // another device's
    bus.Add('C', 5, WriteEndpoint, {}, 1, 7);
    bus.Add('C', 4, WriteEndpoint, {}, 1);
    bus.Add('S', 6, ReadEndpoint, {}, 64);
    bus.Add('C', 6, ReadEndpoint, {1, 2, 3}, 3);
    bus.Add('S', 7, WriteEndpoint, {0xEE}, 1);  // never completed
    bus.Add('S', 8, WriteEndpoint, {0xEF}, 1);
    bus.Add('C', 8, WriteEndpoint, {}, 1);
  }
  const CaptureExchanges capture = ExchangesFromCapture(ReadAll(path));
  ASSERT_TRUE(capture.error.empty()) << capture.error;
  ASSERT_EQ(capture.exchanges.size(), 2u);
  EXPECT_TRUE(SameExchange(capture.exchanges[0], Written({0xDA}, 1)));
  Exchange short_read = Read({1, 2, 3}, 64);
  short_read.transferred = 3;
  EXPECT_TRUE(SameExchange(capture.exchanges[1], short_read));
}

}  // namespace
}  // namespace orvane
