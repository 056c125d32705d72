// orvane-cli, unmodified and without --emulate, against the emulated programmer shown to it as
// a USB device: the real libusb path from enumeration to bulk transfers.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

#include "tests/usb/UsbEndToEnd.h"

namespace orvane::usbtest {
namespace {

using orvane::testing::Pattern;
using orvane::testing::ReadAll;
using orvane::testing::WriteAll;
namespace fs = std::filesystem;

const std::string Cli = ORVANE_CLI_PATH;

bool SameBytes(const fs::path& a, const fs::path& b) {
  return fs::exists(a) && fs::exists(b) && ReadAll(a) == ReadAll(b);
}

UsbDeviceSetup Identifiers(std::uint16_t vendor, std::uint16_t product) {
  UsbDeviceSetup setup;
  setup.vendor = vendor;
  setup.product = product;
  return setup;
}

UsbDeviceSetup HeldBy(InterfaceHolder holder) {
  UsbDeviceSetup setup;
  setup.holder = holder;
  return setup;
}

// ---- The commands give the same results both ways ----

struct SameCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> faults;
  int opens = 1;       // OpenProgrammer calls: each opens the device anew
  bool fails = false;  // a transfer fails: one "Error:" line, exit 1, no closing "done" line
  // Opens after a failure: one when the retries are spent, one a second while a programmer
  // that went away is waited for. A device that is gone opens but is never claimed.
  int looks = 0;
  int unplug_status = -ENODEV;  // what the URBs met by an unplug get (see UsbDeviceSetup)
};

void PrintTo(const SameCase& c, std::ostream* out) {
  *out << c.name;
}

class UsbMatchesEmulator : public UsbEndToEnd, public ::testing::WithParamInterface<SameCase> {};

TEST_P(UsbMatchesEmulator, SameLogFilesAndCartridge) {
  const SameCase& c = GetParam();
  UsbDeviceSetup setup;
  setup.faults = PlanOf(c.faults);
  setup.unplug_status = c.unplug_status;
  const EmulatedUsbDevice& device = testbed.AddDevice(cartridge, setup);
  for (const char* folder : {"usb", "emulated"}) {
    WriteAll(Folder(folder) / "image.bin", Pattern(96 * 1024, 7));
  }
  WriteAll(Folder("usb") / "sram.bin", Pattern(SramSize, 3));
  WriteAll(Folder("emulated") / "sram.bin", Pattern(SramSize, 3));

  const ChildRun usb = RunUsb(c.args);
  const ChildRun emulated = RunEmulated(c.args, c.faults);

  ASSERT_FALSE(usb.timed_out);
  EXPECT_EQ(usb.status, emulated.status) << usb.out << usb.err;
  EXPECT_EQ(WithoutTimes(usb.out), WithoutTimes(emulated.out));
  EXPECT_EQ(usb.err, emulated.err);
  for (const char* file : {"dump.vb", "dump.ram"}) {
    EXPECT_EQ(fs::exists(work / "usb" / file), fs::exists(work / "emulated" / file)) << file;
    if (fs::exists(work / "usb" / file)) {
      EXPECT_TRUE(SameBytes(work / "usb" / file, work / "emulated" / file)) << file;
    }
  }
  for (const char* file : {"rom.bin", "sram.bin"}) {
    EXPECT_TRUE(SameBytes(work / "usb-cartridge" / file, work / "emulated-cartridge" / file))
        << file;
  }
  const UsbDeviceRecord record = device.record();
  const bool gone = setup.faults.unplug_after.has_value();
  EXPECT_EQ(record.opens, c.opens + c.looks);
  EXPECT_EQ(record.claims, c.opens + (gone ? 0 : c.looks));
  // A device that is gone cannot be given its interface back.
  EXPECT_EQ(record.gone, setup.faults.unplug_after.has_value());
  // Submit, reap, and the empty reap that ends a round; a client spinning on empty reaps while
  // it waits (a device that stops answering: five seconds) makes thousands.
  EXPECT_LT(record.ioctls, 4 * record.bulk_urbs + 100);
  if (!record.gone) {
    EXPECT_EQ(record.releases, record.claims);
  }
  // One exchange at a time has at most its command and its answer out at once; a queue keeps
  // several exchanges out.
  const bool queued = std::find(c.args.begin(), c.args.end(), "--queue") != c.args.end();
  if (queued)
    EXPECT_GE(record.most_bulk_in_flight, 3);
  else
    EXPECT_LE(record.most_bulk_in_flight, 2);

  const auto lines = Lines(usb.out);
  const auto starts = [&](const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  };
  if (c.fails) {
    EXPECT_EQ(usb.status, 1);
    EXPECT_EQ(starts("Error:"), 1) << usb.out;
    EXPECT_EQ(starts("Read size"), 0) << usb.out;
    EXPECT_EQ(starts("Write size"), 0) << usb.out;
  } else {
    EXPECT_EQ(starts("Error:"), 0) << usb.out;
  }
}

const std::vector<std::string> DumpMiB = {"read", "--size", "1048576", "-o", "dump.vb"};
std::vector<std::string> Queued(std::vector<std::string> args, const char* depth) {
  args.insert(args.end(), {"--queue", depth});
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UsbMatchesEmulator,
    ::testing::Values(
        SameCase{"Detect", {"detect"}, {}},
        SameCase{"DetectWithACorruptedEcho", {"detect"}, {"echo-corrupt"}},
        SameCase{"ReadRomMiB", DumpMiB, {}},
        SameCase{"ReadRomWithAFlippedBit", DumpMiB, {"flip@7"}},
        SameCase{"ReadSram", {"read", "--sram", "--size", "8192", "-o", "dump.ram"}, {}},
        SameCase{"WriteSramWithAutoErase", {"write", "--sram", "sram.bin"}, {}, 2},
        SameCase{"WriteRomWithoutErase", {"write", "--no-auto-erase", "image.bin"}, {}},
        SameCase{"EraseSram", {"erase", "--sram"}, {}}, SameCase{"EraseRom", {"erase"}, {}},
        SameCase{"WriteRomWithAutoErase", {"write", "image.bin"}, {}, 2},
        // Five minutes of polls on the shared clock, then the error.
        SameCase{"EraseRomThatNeverEnds", {"erase"}, {"erase-stuck"}, 1, true},
        SameCase{"DumpUnpluggedMidway", DumpMiB, {"unplug@100"}, 1, true, 30},
        // The kernel fails the transfer in flight with an I/O error before it sees the device
        // gone: the link looks again and tells the user the programmer is gone, as above. The
        // harness has then taken the device away, so the waits' looks open nothing.
        SameCase{"DumpUnpluggedMidwayWithAnIoError", DumpMiB, {"unplug@100"}, 1, true, 0, -EPROTO},
        SameCase{"WriteUnpluggedWithAnIoError",
                 {"write", "--sram", "sram.bin"},
                 {"unplug@7"},
                 2,
                 true,
                 0,
                 -EPROTO},
        SameCase{"DumpFromADeviceThatStopsAnswering", DumpMiB, {"timeout@3"}, 1, true, 1},
        SameCase{"DumpWithAShortReadRetried", DumpMiB, {"short-read@2"}},
        SameCase{"DumpWithAShortReadEveryTry",
                 DumpMiB,
                 {"short-read@2", "short-read@3", "short-read@4", "short-read@5"},
                 1,
                 true,
                 1},
        SameCase{"DumpWithATimeoutOnce", DumpMiB, {"timeout-once@4"}},
        // Transfers 0 to 4 are the title and the SRAM's backup: 7 is the write's third block.
        // Reads kept submitted ahead: libusb's asynchronous transfers through the kernel's
        // interface, the same bytes, lines and ends as the emulator's queue.
        SameCase{"ReadRomMiBQueuedTwo", Queued(DumpMiB, "2"), {}},
        SameCase{"ReadRomMiBQueuedFive", Queued(DumpMiB, "5"), {}},
        SameCase{"ReadRomMiBQueuedEight", Queued(DumpMiB, "8"), {}},
        // The SRAM's four blocks: three one at a time, the trial's queued reads and the last.
        SameCase{"ReadSramQueued",
                 {"read", "--sram", "--size", "8192", "-o", "dump.ram", "--queue", "2"},
                 {}},
        SameCase{"VerifyRomQueued", {"verify", "--queue", "4", "image.bin"}, {}},
        // A failure hands the pass to single reads at the block that failed: their retries
        // and their wait, as without a queue.
        SameCase{"DumpQueuedUnpluggedMidway", Queued(DumpMiB, "4"), {"unplug@100"}, 1, true, 30},
        SameCase{"DumpQueuedFromADeviceThatStopsAnswering",
                 Queued(DumpMiB, "4"),
                 {"timeout@30"},
                 1,
                 true,
                 1},
        SameCase{"DumpQueuedWithAShortReadRetried", Queued(DumpMiB, "8"), {"short-read@40"}},
        SameCase{"WriteToADeviceThatStopsAnswering",
                 {"write", "--sram", "sram.bin"},
                 {"timeout@7"},
                 2,
                 true,
                 1},
        // A backup that fails stops the write before the SRAM is cleared: no erase.
        SameCase{"SramBackupFromADeviceThatStopsAnswering",
                 {"write", "--sram", "sram.bin"},
                 {"timeout@2"},
                 1,
                 true,
                 1}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- Which device is used ----

void ExpectNotFound(const ChildRun& run) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Orvane is not found!\n\n");
  EXPECT_EQ(run.err, "orvane-cli: detect: the programmer was not found\n");
}

TEST_F(UsbEndToEnd, AnEmptyBusHasNoProgrammer) {
  ExpectNotFound(RunUsb({"detect"}));
}

TEST_F(UsbEndToEnd, AProgrammerGoneBeforeItsClaimIsSimplyNotFound) {
  // Unplugged between the listing and the claim: still listed, but every request meets ENODEV.
  // That is no reason to give the user; the programmer is not there.
  auto& device = testbed.AddDevice(cartridge);
  device.Disconnect();
  ExpectNotFound(RunUsb({"detect"}));
  EXPECT_EQ(device.record().opens, 1);
  EXPECT_EQ(device.record().claims, 0);
}

TEST_F(UsbEndToEnd, DevicesWithOtherIdentifiersAreNotUsed) {
  Cartridge other;
  const auto& vendor = testbed.AddDevice(other, Identifiers(0x03EB, 0x0005));
  const auto& product = testbed.AddDevice(other, Identifiers(0x1234, 0x0004));
  ExpectNotFound(RunUsb({"detect"}));
  EXPECT_EQ(vendor.record().opens, 0);
  EXPECT_EQ(product.record().opens, 0);
}

// The order libusb lists the devices in, as device numbers of programmers.
std::vector<int> ProgrammersInListOrder() {
  ChildSetup setup;
  setup.argv = {ORVANE_USB_LIST_PATH};
  setup.environment = PreloadEnvironment();
  const ChildRun run = RunChild(setup);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<int> numbers;
  for (const auto& line : Lines(run.out)) {
    int number = 0;
    char ids[16] = {};
    if (std::sscanf(line.c_str(), "%d %15s", &number, ids) == 2 &&
        std::string(ids) == "03eb:0004") {
      numbers.push_back(number);
    }
  }
  return numbers;
}

TEST_F(UsbEndToEnd, OfTwoProgrammersTheFirstListedIsUsed) {
  Cartridge first_listed;
  Cartridge other;
  const auto& near_miss = testbed.AddDevice(other, Identifiers(0x03EB, 0x0005));
  const auto& a = testbed.AddDevice(first_listed);
  const auto& b = testbed.AddDevice(other);
  const std::vector<int> order = ProgrammersInListOrder();
  ASSERT_EQ(order.size(), 2u);
  const auto& expected = order[0] == a.identity().number ? a : b;
  const auto& unused = &expected == &a ? b : a;

  const ChildRun run = RunUsb({"detect"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(expected.record().claims, 1);
  EXPECT_GT(expected.record().bulk_urbs, 0);
  EXPECT_EQ(unused.record().opens, 0);
  EXPECT_EQ(near_miss.record().opens, 0);
}

TEST_F(UsbEndToEnd, AKernelDriverIsDetachedAndGivenItsInterfaceBack) {
  const auto& device = testbed.AddDevice(cartridge, HeldBy(InterfaceHolder::KernelDriver));
  const ChildRun run = RunUsb({"detect"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(Lines(run.out).at(0), "Orvane is present!");
  const UsbDeviceRecord record = device.record();
  EXPECT_EQ(record.claims, 1);
  EXPECT_EQ(record.releases, 1);
  EXPECT_TRUE(record.driver_bound);
}

TEST_F(UsbEndToEnd, AStalledEndpointIsClearedAndItsBlockTriedAgain) {
  UsbDeviceSetup setup;
  setup.stall_at_in_urb = 3;  // the title, then two blocks of the dump
  const auto& device = testbed.AddDevice(cartridge, setup);
  const ChildRun dump = RunUsb({"read", "--size", "65536", "-o", "dump.vb"});
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  const auto lines = Lines(dump.out);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.rfind("Retrying the block at 0x001000 (1 of 3): ", 0) ==
                                       0 &&
                                   line.find("stalled") != std::string::npos;
                          }),
            1)
      << dump.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Read size 65536 is done."), 1) << dump.out;
  EXPECT_EQ(device.record().halts_cleared, 1);
  const ChildRun detect = RunUsb({"detect"});
  EXPECT_EQ(detect.status, 0) << detect.out << detect.err;
}

TEST_F(UsbEndToEnd, TheChannelsAreTheBulkEndpointsTheDescriptorsName) {
  // An interrupt endpoint holds the usual IN address and comes first; the bulk pair is elsewhere.
  UsbDeviceSetup setup;
  setup.endpoints.interrupt_in = 0x81;
  setup.endpoints.bulk_in = 0x83;
  setup.endpoints.bulk_out = 0x01;
  const auto& device = testbed.AddDevice(cartridge, setup);
  const ChildRun dump = RunUsb({"read", "--size", "65536", "-o", "dump.vb"});
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  const auto rom = cartridge.rom().first(65536);
  EXPECT_EQ(ReadAll(work / "usb" / "dump.vb"), std::vector<std::uint8_t>(rom.begin(), rom.end()));
  // One URB for each transfer: two address packets (code byte, packet), then the title and 32
  // blocks (code byte, block).
  EXPECT_EQ(device.record().bulk_urbs, 2 * 2 + 33 * 2);
}

// Waits until `file` appears, or the child has ended without making it.
bool AppearsBeforeTheEnd(const fs::path& file, const std::future<ChildRun>& child) {
  while (!fs::exists(file)) {
    if (child.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready)
      return fs::exists(file);
  }
  return true;
}

TEST_F(UsbEndToEnd, EachOpenFindsTheProgrammerAnewAfterAnUnplug) {
  // One link in one process, opened three times: on the first device, after it was unplugged,
  // and after a programmer was plugged in again, which the bus gives a new address.
  auto& first = testbed.AddDevice(cartridge);
  const fs::path steps = Folder("steps");
  ChildSetup setup;
  setup.argv = {ORVANE_USB_ROUNDS_PATH, steps.string(), "3"};
  setup.environment = PreloadEnvironment();
  auto child = std::async(std::launch::async, [&] { return RunChild(setup); });

  ASSERT_TRUE(AppearsBeforeTheEnd(steps / "opened-1", child));
  testbed.Unplug(first);
  WriteAll(steps / "go-1", {});
  ASSERT_TRUE(AppearsBeforeTheEnd(steps / "opened-2", child));
  const auto& second = testbed.AddDevice(cartridge);
  WriteAll(steps / "go-2", {});
  const ChildRun run = child.get();

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "1: echo ok\n"
            "  log: Orvane is not found!\n"
            "  log: \n"
            "2: not found\n"
            "3: echo ok\n");
  EXPECT_NE(second.identity().number, first.identity().number);
  EXPECT_EQ(first.record().claims, 1);
  EXPECT_EQ(second.record().claims, 1);
  EXPECT_EQ(second.record().bulk_urbs, 4);
}

// ---- A programmer that is there but cannot be used: the log and stderr say why ----

// The log keeps its two lines with the reason between them; stderr has the failure's one line
// with the reason.
void ExpectReason(const ChildRun& run, const std::vector<std::string>& words) {
  EXPECT_EQ(run.status, 1);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << "status " << run.status << ": " << run.out << run.err;
  EXPECT_EQ(lines[0], "Orvane is not found!");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(run.err, "orvane-cli: detect: the programmer was not found: " + lines[1] + "\n");
  for (const auto& word : words)
    EXPECT_NE(lines[1].find(word), std::string::npos) << lines[1];
}

TEST_F(UsbEndToEnd, AProgrammerInUseByAnotherProgramIsBusy) {
  const auto& device = testbed.AddDevice(cartridge, HeldBy(InterfaceHolder::OtherProgram));
  ExpectReason(RunUsb({"detect"}), {"in use by another program", "USB bus 001 device 002"});
  EXPECT_EQ(device.record().bulk_urbs, 0);
}

TEST_F(UsbEndToEnd, AnInterfaceWithoutItsOutEndpointIsNoProgrammer) {
  UsbDeviceSetup setup;
  setup.faults = PlanOf({"one-channel"});
  const auto& device = testbed.AddDevice(cartridge, setup);
  ExpectReason(RunUsb({"detect"}), {"bulk OUT"});
  // Nothing was sent, and the interface was given back.
  EXPECT_EQ(device.record().bulk_urbs, 0);
  EXPECT_EQ(device.record().releases, device.record().claims);
}

TEST_F(UsbEndToEnd, ANodeWithoutPermissionAsksForTheUdevRule) {
  // Root opens any node, so as root the command runs as nobody against a root-only node;
  // any other user meets a node that nobody may open.
  ChildSetup setup;
  setup.argv = {Cli, "detect"};
  setup.environment = PreloadEnvironment();
  UsbDeviceSetup device_setup;
  device_setup.node_mode = 0000;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
      GTEST_SKIP() << "running as root, and there is no user 'nobody'";
    setup.user = std::pair{nobody->pw_uid, nobody->pw_gid};
    device_setup.node_mode = 0600;
    // The build folder may be out of that user's reach; a copy in the open work folder is not.
    const fs::path copy = Folder("bin") / "orvane-cli";
    fs::copy_file(Cli, copy);
    setup.argv[0] = copy.string();
    setup.folder = Folder("bin");
  }
  const auto& device = testbed.AddDevice(cartridge, device_setup);
  if (setup.user)
    testbed.OpenTo(setup.user->first, setup.user->second);
  const ChildRun run = RunChild(setup);
  ExpectReason(run, {"permission", "60-orvane.rules", "USB bus 001 device 002"});
  EXPECT_EQ(device.record().claims, 0);
}

}  // namespace
}  // namespace orvane::usbtest
