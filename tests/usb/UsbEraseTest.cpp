// Erases through the real libusb path, on the virtual clock orvane-cli shares with the device:
// the timed wait and the polls take no real time, and the device sees each command at the
// second the erase procedure sends it.
#include <regex>

#include "commands/Erase.h"
#include "link/Codes.h"
#include "tests/usb/UsbEndToEnd.h"

namespace orvane::usbtest {

void PrintTo(const ReceivedCode& code, std::ostream* out) {
  *out << "0x" << std::hex << int{code.code} << std::dec << " at " << code.at.count() << " ms";
}

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct EraseCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> faults;
  milliseconds erase_time;  // how long the chip takes
  std::uint8_t start_code;  // the command that starts the erase
  int wait_seconds;         // the timed wait: one sleep of a second for each
  int polls;                // then, a second apart: cmdSetAddress(0) and cmdReadRom
  int status;
  std::string closing;       // the log line before the empty one (its start)
  bool sram_backup = false;  // the SRAM is read for its backup before the erase
};

void PrintTo(const EraseCase& c, std::ostream* out) {
  *out << c.name;
}

// What the device must have been sent: the erase at the start, then each poll one second after
// the one before, the first a second after the wait.
std::vector<ReceivedCode> ExpectedCodes(const EraseCase& c) {
  std::vector<ReceivedCode> codes;
  if (c.sram_backup) {
    // The title, then the SRAM's four blocks from address 0, before the erase's first second.
    codes = {{cmdSetAddress, milliseconds(0)},
             {cmdReadRom, milliseconds(0)},
             {cmdSetAddress, milliseconds(0)}};
    codes.insert(codes.end(), SramSize / BlockSize, ReceivedCode{cmdReadSram, milliseconds(0)});
  }
  codes.push_back({c.start_code, milliseconds(0)});
  for (int poll = 1; poll <= c.polls; ++poll) {
    const milliseconds at = seconds(c.wait_seconds + poll);
    codes.push_back({cmdSetAddress, at});
    codes.push_back({cmdReadRom, at});
  }
  return codes;
}

class UsbErase : public UsbEndToEnd, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(UsbErase, WaitsThenPollsOnceASecondOnTheDevicesClock) {
  const EraseCase& c = GetParam();
  UsbDeviceSetup setup;
  setup.faults = PlanOf(c.faults);
  setup.erase_time = c.erase_time;
  const EmulatedUsbDevice& device = testbed.AddDevice(cartridge, setup);

  const ChildRun run = RunUsb(c.args);

  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  auto lines = Lines(run.out);
  if (c.sram_backup) {
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "ROM name: ORVANE DEMO CART");
    EXPECT_EQ(
        lines[1].rfind("SRAM backup: " + (work / "usb-data").string() + "/orvane/backups/", 0), 0u)
        << lines[1];
    lines.erase(lines.begin(), lines.begin() + 2);
  }
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "Erasing...");
  EXPECT_EQ(lines[1].rfind(c.closing, 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(device.record().codes, ExpectedCodes(c));
  // Every second of it was one of the command's sleeps.
  EXPECT_EQ(clock.sleeps(), c.wait_seconds + c.polls);
  EXPECT_EQ(clock.Now(), seconds(c.wait_seconds + c.polls));
}

INSTANTIATE_TEST_SUITE_P(Commands, UsbErase,
                         ::testing::Values(
                             // The model's erase lasts 50 s: the 45-second wait, then five polls.
                             EraseCase{"RomEraseOfTheModelsLength",
                                       {"erase"},
                                       {},
                                       ProgrammerModel::DefaultEraseTime,
                                       cmdEraseRom,
                                       45,
                                       5,
                                       0,
                                       "Erasing is done."},
                             EraseCase{"RomEraseOverBeforeTheWaitIs",
                                       {"erase"},
                                       {},
                                       seconds(1),
                                       cmdEraseRom,
                                       45,
                                       1,
                                       0,
                                       "Erasing is done."},
                             // Not over at the poll of second 46, over at the next one.
                             EraseCase{"RomEraseEndingBetweenTwoPolls",
                                       {"erase"},
                                       {},
                                       milliseconds(46500),
                                       cmdEraseRom,
                                       45,
                                       2,
                                       0,
                                       "Erasing is done."},
                             EraseCase{"RomEraseThatNeverEnds",
                                       {"erase"},
                                       {"erase-stuck"},
                                       ProgrammerModel::DefaultEraseTime,
                                       cmdEraseRom,
                                       45,
                                       static_cast<int>(RomErasePollLimit.count()),
                                       1,
                                       "Error: the ROM erase did not finish"},
                             EraseCase{"SramClearWaitsTwoSecondsWithoutPolling",
                                       {"erase", "--sram"},
                                       {},
                                       ProgrammerModel::DefaultEraseTime,
                                       cmdEraseSram,
                                       2,
                                       0,
                                       0,
                                       "Erasing is done.",
                                       true}),
                         [](const auto& test) { return std::string(test.param.name); });

// The command's own clock and the device's agree: the 50 s the device took to erase are the
// 50 s orvane-cli measured, beside the little real time the run took.
TEST_F(UsbEndToEnd, TheCommandTimesTheEraseOnTheDevicesClock) {
  testbed.AddDevice(cartridge);
  const auto start = std::chrono::steady_clock::now();
  const ChildRun run = RunUsb({"--json", "erase"});
  const auto real = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::smatch seconds_field;
  ASSERT_TRUE(std::regex_search(run.out, seconds_field, std::regex("\"seconds\":([0-9.]+)")))
      << run.out;
  const std::chrono::duration<double> measured(std::stod(seconds_field[1]));
  EXPECT_EQ(clock.Now(), ProgrammerModel::DefaultEraseTime);
  EXPECT_GE(measured, clock.Now());
  EXPECT_LE(measured, clock.Now() + real);
}

}  // namespace
}  // namespace orvane::usbtest
