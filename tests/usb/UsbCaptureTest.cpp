// A capture through the real libusb path holds the transfers a capture of the emulator does, and
// replays as the programmer.
#include <gtest/gtest.h>

#include "capture/Exchanges.h"
#include "tests/usb/UsbEndToEnd.h"

namespace orvane::usbtest {
namespace {

using orvane::testing::ReadAll;

struct CaptureCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> faults;
};

void PrintTo(const CaptureCase& c, std::ostream* out) {
  *out << c.name;
}

class UsbCapture : public UsbEndToEnd, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(UsbCapture, SameTransfersAsTheEmulatorsAndItReplays) {
  const CaptureCase& c = GetParam();
  UsbDeviceSetup setup;
  setup.faults = PlanOf(c.faults);
  testbed.AddDevice(cartridge, setup);
  std::vector<std::string> args = {"--capture", "run.pcapng"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const ChildRun usb = RunUsb(args);
  const ChildRun emulated = RunEmulated(args, c.faults);
  ASSERT_FALSE(usb.timed_out);
  EXPECT_EQ(usb.status, emulated.status) << usb.err;

  const CaptureExchanges real = ExchangesFromCapture(ReadAll(Folder("usb") / "run.pcapng"));
  const CaptureExchanges model = ExchangesFromCapture(ReadAll(Folder("emulated") / "run.pcapng"));
  ASSERT_TRUE(real.error.empty()) << real.error;
  ASSERT_EQ(real.exchanges.size(), model.exchanges.size());
  ASSERT_FALSE(real.exchanges.empty());
  for (std::size_t i = 0; i < real.exchanges.size(); ++i) {
    const Exchange& a = real.exchanges[i];
    const Exchange& b = model.exchanges[i];
    EXPECT_EQ(a.read, b.read) << i;
    EXPECT_EQ(a.length, b.length) << i;
    EXPECT_EQ(a.data, b.data) << i;
    EXPECT_EQ(a.status, b.status) << i;
    EXPECT_EQ(a.transferred, b.transferred) << i;
  }

  // The real programmer's capture, replayed without it, logs as the run did.
  std::vector<std::string> replay = {"--emulate", (work / "unused").string(), "--replay",
                                     (Folder("usb") / "run.pcapng").string()};
  replay.insert(replay.end(), c.args.begin(), c.args.end());
  const ChildRun replayed = RunUsb(replay, "replay");
  EXPECT_EQ(replayed.status, usb.status) << replayed.err;
  EXPECT_EQ(WithoutTimes(replayed.out), WithoutTimes(usb.out));
  EXPECT_NE(replayed.err.find("exchanges match the capture"), std::string::npos) << replayed.err;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UsbCapture,
    ::testing::Values(CaptureCase{"Detect", {"detect"}, {}},
                      CaptureCase{"ReadRom", {"read", "--size", "65536", "-o", "dump.vb"}, {}},
                      CaptureCase{"ReadWithAShortRead",
                                  {"read", "--size", "65536", "-o", "dump.vb"},
                                  {"short-read@2"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvane::usbtest
