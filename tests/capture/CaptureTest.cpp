// The capture as Wireshark reads it: usbmon records in pcapng, one submission and one completion
// per transfer, with the transfer's result and the program's clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <csignal>

#include "capture/CapturingTransport.h"
#include "capture/Pcapng.h"
#include "capture/Usbmon.h"
#include "link/Codes.h"
#include "tests/capture/CaptureSupport.h"

#ifdef __linux__
#include <sys/resource.h>
#endif

namespace orvane {
namespace {

using testing::CommandCase;
using testing::ReadAll;
using testing::TempDir;

std::uint64_t LittleEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset,
                             std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;)
    value = (value << 8) | bytes[offset + i];
  return value;
}

TEST(UsbmonHeaderTest, FieldsSitWhereTheKernelPutsThem) {
  UsbmonRecord record;
  record.urb_id = 0x0102030405060708;
  record.type = 'C';
  record.endpoint = ReadEndpoint;
  record.device = 9;
  record.bus = 0x0203;
  record.flag_data = '<';
  record.seconds = 1767225600;
  record.microseconds = 654321;
  record.status = -110;
  record.length = 2048;
  record.captured = 2000;
  record.xfer_flags = 0x200;
  const auto header = EncodeUsbmonHeader(record);
  struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
    std::uint64_t value;
  };
  const Field fields[] = {
      {"urb id", 0, 8, 0x0102030405060708},
      {"type", 8, 1, 'C'},
      {"transfer type (bulk)", 9, 1, 3},
      {"endpoint", 10, 1, 0x81},
      {"device", 11, 1, 9},
      {"bus", 12, 2, 0x0203},
      {"setup flag (none)", 14, 1, '-'},
      {"data flag", 15, 1, '<'},
      {"seconds", 16, 8, 1767225600},
      {"microseconds", 24, 4, 654321},
      {"status", 28, 4, static_cast<std::uint32_t>(-110)},
      {"length", 32, 4, 2048},
      {"captured", 36, 4, 2000},
      {"setup bytes", 40, 8, 0},
      {"interval", 48, 4, 0},
      {"start frame", 52, 4, 0},
      {"transfer flags", 56, 4, 0x200},
      {"descriptors", 60, 4, 0},
  };
  for (const Field& field : fields)
    EXPECT_EQ(LittleEndianAt(header, field.offset, field.size), field.value) << field.name;

  const auto decoded = DecodeUsbmonHeader(header, UsbmonHeaderSize, false);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->urb_id, record.urb_id);
  EXPECT_EQ(decoded->type, 'C');
  EXPECT_EQ(decoded->endpoint, ReadEndpoint);
  EXPECT_EQ(decoded->bus, 0x0203);
  EXPECT_EQ(decoded->seconds, 1767225600);
  EXPECT_EQ(decoded->status, -110);
  EXPECT_EQ(decoded->length, 2048u);
  EXPECT_EQ(decoded->captured, 2000u);
  EXPECT_EQ(decoded->xfer_flags, 0x200u);

  // The same fields from a big-endian host: every multi-byte field reversed in place.
  auto big = header;
  for (const Field& field : fields)
    std::reverse(big.begin() + static_cast<long>(field.offset),
                 big.begin() + static_cast<long>(field.offset + field.size));
  const auto from_big = DecodeUsbmonHeader(big, UsbmonHeaderSize, true);
  ASSERT_TRUE(from_big);
  EXPECT_EQ(from_big->urb_id, record.urb_id);
  EXPECT_EQ(from_big->bus, 0x0203);
  EXPECT_EQ(from_big->status, -110);
  EXPECT_EQ(from_big->length, 2048u);

  EXPECT_FALSE(DecodeUsbmonHeader(std::span(header).first(47), UsbmonShortHeaderSize, false));
  EXPECT_TRUE(DecodeUsbmonHeader(std::span(header).first(48), UsbmonShortHeaderSize, false));
}

TEST(UsbmonHeaderTest, StatusesAreLinuxErrnos) {
  struct Case {
    TransferStatus status;
    std::int32_t errno_value;
  };
  const Case cases[] = {
      {TransferStatus::Ok, 0},         {TransferStatus::Timeout, -110},
      {TransferStatus::NoDevice, -19}, {TransferStatus::NotOpen, -9},
      {TransferStatus::Failed, -32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UsbmonStatus(c.status), c.errno_value) << c.errno_value;
    EXPECT_EQ(TransferStatusOf(c.errno_value), c.status) << c.errno_value;
  }
  // What other hosts report: a port shut down is a device gone; anything else a failure.
  EXPECT_EQ(TransferStatusOf(-108), TransferStatus::NoDevice);
  EXPECT_EQ(TransferStatusOf(-71), TransferStatus::Failed);
  EXPECT_EQ(TransferStatusOf(INT32_MIN), TransferStatus::Failed);
  EXPECT_EQ(TransferStatusOf(5), TransferStatus::Failed);
}

// ---- What a capture of a command holds ----

const CommandCase Detect{"detect", RunDetect};
const CommandCase DumpRom{"read rom", RunDump, Memory::Rom, "4096"};

TEST(CapturingTransportTest, DetectIsItsTransfersInOrder) {
  TempDir dir;
  const auto captured = testing::RunCaptured(Detect, dir);
  ASSERT_EQ(captured.run.result, CommandResult::Done);
  ASSERT_TRUE(captured.capture.error.empty()) << captured.capture.error;
  const auto& exchanges = captured.capture.exchanges;
  ASSERT_GE(exchanges.size(), 4u);
  // The loopback: its code, the pattern, the code to read it back, the pattern read.
  EXPECT_FALSE(exchanges[0].read);
  EXPECT_THAT(exchanges[0].data, ::testing::ElementsAre(cmdEchoLoad));
  EXPECT_EQ(exchanges[1].length, PacketSize);
  EXPECT_EQ(exchanges[1].data.size(), PacketSize);
  EXPECT_THAT(exchanges[2].data, ::testing::ElementsAre(cmdEchoRead));
  EXPECT_TRUE(exchanges[3].read);
  EXPECT_EQ(exchanges[3].data, exchanges[1].data);
  for (const Exchange& exchange : exchanges) {
    EXPECT_EQ(exchange.status, TransferStatus::Ok);
    EXPECT_EQ(exchange.transferred, exchange.length);
  }
}

TEST(CapturingTransportTest, EachTransferIsASubmissionAndACompletion) {
  TempDir dir;
  testing::RunCaptured(DumpRom, dir);
  const PcapngContents contents = ParsePcapng(ReadAll(dir / "run.pcapng"));
  ASSERT_TRUE(contents.error.empty()) << contents.error;
  ASSERT_EQ(contents.packets.size() % 2, 0u);
  ASSERT_FALSE(contents.packets.empty());
  for (std::size_t i = 0; i < contents.packets.size(); i += 2) {
    ASSERT_EQ(contents.packets[i].link_type, LinkTypeUsbmon);
    const auto submit = DecodeUsbmonHeader(contents.packets[i].data, UsbmonHeaderSize, false);
    const auto complete = DecodeUsbmonHeader(contents.packets[i + 1].data, UsbmonHeaderSize, false);
    ASSERT_TRUE(submit && complete);
    EXPECT_EQ(submit->type, 'S');
    EXPECT_EQ(complete->type, 'C');
    EXPECT_EQ(submit->urb_id, complete->urb_id);
    EXPECT_EQ(submit->endpoint, complete->endpoint);
    EXPECT_EQ(submit->status, UsbmonInProgress);
    EXPECT_EQ(complete->status, 0);
    const bool in = submit->endpoint == ReadEndpoint;
    // The data goes with the submission of a write and the completion of a read.
    EXPECT_EQ(submit->captured, in ? 0u : submit->length) << i;
    EXPECT_EQ(complete->captured, in ? complete->length : 0u) << i;
    EXPECT_EQ(contents.packets[i].data.size(), UsbmonHeaderSize + submit->captured);
    EXPECT_EQ(contents.packets[i + 1].data.size(), UsbmonHeaderSize + complete->captured);
  }
}

TEST(CapturingTransportTest, ReadsHoldTheCartridgeBytes) {
  TempDir dir;
  const auto captured = testing::RunCaptured(DumpRom, dir);
  const Cartridge demo;
  std::vector<std::uint8_t> read;
  for (const Exchange& exchange : captured.capture.exchanges) {
    if (exchange.read && exchange.length == BlockSize)
      read.insert(read.end(), exchange.data.begin(), exchange.data.end());
  }
  // The title's block first, then the dump from address 0.
  std::vector<std::uint8_t> expected(demo.rom().begin() + TitleAddress,
                                     demo.rom().begin() + TitleAddress + BlockSize);
  expected.insert(expected.end(), demo.rom().begin(), demo.rom().begin() + 4096);
  EXPECT_EQ(read, expected);
}

TEST(CapturingTransportTest, FailuresKeepTheirStatusAndLength) {
  struct Case {
    const char* fault;
    TransferStatus status;
  };
  // A short read is tried again three times: each try is short, or the dump gets over it.
  const Case cases[] = {
      {"timeout@1", TransferStatus::Timeout},
      {"unplug@1", TransferStatus::NoDevice},
      {"short-read@1,short-read@2,short-read@3,short-read@4", TransferStatus::Ok},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto captured = testing::RunCaptured(DumpRom, dir, c.fault);
    EXPECT_NE(captured.run.result, CommandResult::Done) << c.fault;
    const auto& exchanges = captured.capture.exchanges;
    ASSERT_FALSE(exchanges.empty()) << c.fault;
    // The last transfer is the one that failed, as the command met it.
    const Exchange& last = exchanges.back();
    EXPECT_EQ(last.status, c.status) << c.fault;
    EXPECT_LT(last.transferred, last.length) << c.fault;
    if (last.read) {
      EXPECT_EQ(last.data.size(), last.transferred) << c.fault;
    }
  }
}

// A programmer whose every transfer fails with the system's words.
class StalledTransport final : public Transport {
 public:
  OpenResult Open() override { return {true, true, {}}; }
  TransferResult Write(std::span<const std::uint8_t>) override {
    return {TransferStatus::Failed, 0, "LIBUSB_ERROR_PIPE"};
  }
  TransferResult Read(std::span<std::uint8_t>) override {
    return {TransferStatus::Failed, 0, "LIBUSB_ERROR_PIPE"};
  }
};

TEST(CapturingTransportTest, TheSystemsWordsOnAFailureAreThePacketsComment) {
  TempDir dir;
  VirtualClock clock;
  const std::string path = (dir / "stall.pcapng").string();
  CaptureStart capture = StartCapture(std::make_unique<StalledTransport>(), path, clock, nullptr);
  const std::uint8_t code = cmdEchoLoad;
  EXPECT_EQ(capture.transport->Write(std::span(&code, 1)).detail, "LIBUSB_ERROR_PIPE");
  capture.transport.reset();
  const PcapngContents contents = ParsePcapng(ReadAll(path));
  ASSERT_EQ(contents.packets.size(), 2u);
  EXPECT_EQ(contents.packets[0].comment, "");
  EXPECT_EQ(contents.packets[1].comment, "LIBUSB_ERROR_PIPE");
  const auto completion = DecodeUsbmonHeader(contents.packets[1].data, UsbmonHeaderSize, false);
  ASSERT_TRUE(completion);
  EXPECT_EQ(completion->status, -32);  // -EPIPE
}

TEST(CapturingTransportTest, StampsAreTheProgramClocks) {
  TempDir dir;
  VirtualClock clock;
  EmulatorTransport emulator(std::make_shared<Cartridge>(), clock);
  const std::string path = (dir / "erase.pcapng").string();
  CaptureStart capture =
      StartCapture(std::make_unique<testing::Borrowed>(emulator), path, clock, nullptr);
  ASSERT_TRUE(capture.error.empty());
  const auto run = testing::RunCommand({"erase", RunErase}, *capture.transport, clock, dir);
  ASSERT_EQ(run.result, CommandResult::Done);
  const PcapngContents contents = ParsePcapng(ReadAll(path));
  ASSERT_GE(contents.packets.size(), 2u);
  const auto first = DecodeUsbmonHeader(contents.packets.front().data, UsbmonHeaderSize, false);
  const auto last = DecodeUsbmonHeader(contents.packets.back().data, UsbmonHeaderSize, false);
  ASSERT_TRUE(first && last);
  const VirtualClock start;
  EXPECT_EQ(std::chrono::seconds(first->seconds) + std::chrono::microseconds(first->microseconds),
            start.CalendarTime());
  // The erase's wait lies between them, as the clock counted it.
  EXPECT_EQ(std::chrono::seconds(last->seconds) + std::chrono::microseconds(last->microseconds),
            clock.CalendarTime());
  EXPECT_GE(last->seconds - first->seconds, 45);
}

// ---- A capture that cannot be written ----

#ifdef __linux__
TEST(CapturingTransportTest, AFullDiskAtTheStartLeavesTheTransportAsItWas) {
  VirtualClock clock;
  EmulatorTransport emulator(std::make_shared<Cartridge>(), clock);
  CaptureStart capture =
      StartCapture(std::make_unique<testing::Borrowed>(emulator), "/dev/full", clock, nullptr);
  EXPECT_THAT(capture.error, ::testing::HasSubstr("No space left"));
  ASSERT_TRUE(capture.transport);
  EXPECT_TRUE(capture.transport->Open().ok());
}

// A file that may not grow past a size fails its writes as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(CapturingTransportTest, AFullDiskEndsTheCaptureNotTheCommand) {
  TempDir dir;
  VirtualClock clock;
  EmulatorTransport emulator(std::make_shared<Cartridge>(), clock);
  const std::string path = (dir / "full.pcapng").string();
  std::vector<std::string> failures;
  testing::CommandRun run;
  {
    const FileSizeLimit limit(2048);
    CaptureStart capture =
        StartCapture(std::make_unique<testing::Borrowed>(emulator), path, clock,
                     [&failures](const std::string& error) { failures.push_back(error); });
    ASSERT_TRUE(capture.error.empty());
    run = testing::RunCommand(Detect, *capture.transport, clock, dir);
  }
  EXPECT_EQ(run.result, CommandResult::Done);
  EXPECT_THAT(run.log, ::testing::ElementsAre("Orvane is present!", ""));
  EXPECT_THAT(failures, ::testing::ElementsAre(::testing::HasSubstr("too large")));
  // What was written before stays a capture: its first transfers.
  const CaptureExchanges kept = ExchangesFromCapture(ReadAll(path));
  EXPECT_TRUE(kept.error.empty()) << kept.error;
  ASSERT_FALSE(kept.exchanges.empty());
  EXPECT_THAT(kept.exchanges[0].data, ::testing::ElementsAre(cmdEchoLoad));
}
#endif

}  // namespace
}  // namespace orvane
