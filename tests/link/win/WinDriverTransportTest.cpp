#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/Commands.h"
#include "link/win/WinDriverTransport.h"
#include "tests/link/win/FakeDriverPipes.h"
#include "tests/link/win/FakeWinUsb.h"
#include "tests/link/win/ListedInterfaces.h"
#include "tests/support/Fixture.h"
#include "tests/support/RecordingConsole.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeDriverPipes;
using testing::FakeWinUsb;
using testing::FirstPath;
using ::testing::HasSubstr;
using testing::Listing;
using testing::OtherPath;
using testing::SecondPath;

// The link over both backends, the enumeration listed by the test and WinUSB faked; the
// fallback path names no pipe that exists.
struct Routed {
  explicit Routed(std::vector<Listing> listings,
                  std::chrono::milliseconds limit = TransferTimeLimit) {
    auto interfaces = std::make_unique<testing::ListedInterfaces>(std::move(listings), visited);
    listed = interfaces.get();
    // A failed transfer looks at the listing once: the tests change it themselves.
    auto owned = std::make_unique<WinDriverTransport>(std::move(interfaces), FakeWinUsb::Calls(),
                                                      testing::UniquePipeBase(), limit,
                                                      std::chrono::milliseconds(0));
    transport = owned.get();
    link.emplace(std::move(owned));
  }
  std::vector<std::string> Creates() const {
    std::vector<std::string> paths;
    for (const auto& create : winusb.creates)
      paths.push_back(create.path);
    return paths;
  }

  FakeWinUsb winusb;
  int visited = 0;
  testing::ListedInterfaces* listed;  // owned by transport
  WinDriverTransport* transport;      // owned by link
  std::optional<ProgrammerLink> link;
  testing::RecordingConsole console;
};

TEST(WinDriverTransportTest, TheDriverServiceOfTheFoundDeviceChoosesTheBackend) {
  struct Case {
    const char* service;
    bool winusb;
  };
  const Case cases[] = {
      {"WinUSB", true},     {"winusb", true},   {"WINUSB", true},
      {"OrvaneUsb", false}, {"usbccgp", false}, {"", false},
      {"WinUSB2", false},   {"WinUS", false},   {" WinUSB", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    EXPECT_EQ(IsWinUsbService(c.service), c.winusb);
    FakeDriverPipes pipes;
    Routed r({{pipes.base(), c.service}});
    EXPECT_TRUE(r.link->OpenProgrammer(r.console));
    EXPECT_EQ(r.transport->on_winusb(), c.winusb);
    // WinUSB opens the device path itself; the pipes are the vendor driver's below it.
    EXPECT_EQ(r.Creates(), c.winusb ? std::vector{pipes.base()} : std::vector<std::string>{});
    EXPECT_EQ(r.transport->pipes().InPipe.valid(), !c.winusb);
    EXPECT_EQ(r.transport->pipes().OutPipe.valid(), !c.winusb);
    EXPECT_TRUE(r.console.log.empty());
  }
}

TEST(WinDriverTransportTest, TheFirstProgrammerInEnumerationOrderDecides) {
  struct Case {
    const char* what;
    std::vector<Listing> listings;
    std::vector<std::string> winusb_opens;
  };
  const Case cases[] = {
      {"the first on WinUSB, the second on the vendor driver",
       {{OtherPath, "WinUSB"}, {FirstPath, "WinUSB"}, {SecondPath, "OrvaneUsb"}},
       {FirstPath}},
      {"the first on the vendor driver, the second on WinUSB",
       {{OtherPath, "WinUSB"}, {FirstPath, "OrvaneUsb"}, {SecondPath, "WinUSB"}},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Routed r(c.listings);
    r.link->OpenProgrammer(r.console);
    EXPECT_EQ(r.Creates(), c.winusb_opens);
    EXPECT_EQ(r.visited, 2);
  }
}

TEST(WinDriverTransportTest, NeitherFindingTheProgrammerSaysWhatWasTried) {
  for (const auto& listings :
       {std::vector<Listing>{}, std::vector<Listing>{{OtherPath, "WinUSB"}}}) {
    SCOPED_TRACE(listings.size());
    Routed r(listings);
    EXPECT_FALSE(r.link->OpenProgrammer(r.console));
    EXPECT_THAT(r.console.log, ElementsAre("Orvane is not found!",
                                           "No Orvane programmer (USB 03EB:0004) is present: "
                                           "looked for the vendor driver's pipes and for the "
                                           "WinUSB driver.",
                                           ""));
    EXPECT_TRUE(r.winusb.events.empty());
  }
}

TEST(WinDriverTransportTest, AProgrammerFoundButNotUsableSaysWhy) {
  struct Case {
    const char* what;
    const char* service;
    const char* reason;
  };
  const Case cases[] = {
      {"WinUSB cannot use it", "WinUSB", "cannot use the WinUSB device "},
      {"its pipes cannot be opened", "OrvaneUsb", "cannot open "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Routed r({{FirstPath, c.service}});
    r.winusb.pipes.clear();
    EXPECT_FALSE(r.link->OpenProgrammer(r.console));
    ASSERT_EQ(r.console.log.size(), 3u);
    EXPECT_EQ(r.console.log[0], "Orvane is not found!");
    EXPECT_THAT(r.console.log[1], HasSubstr(c.reason));
    EXPECT_THAT(r.console.log[1], HasSubstr(FirstPath));
    EXPECT_EQ(r.console.log[2], "");
  }
}

TEST(WinDriverTransportTest, ABackendThatIsNoLongerChosenIsReleased) {
  FakeDriverPipes pipes;
  Routed r({{pipes.base(), "WinUSB"}});
  ASSERT_TRUE(r.link->OpenProgrammer(r.console));
  ASSERT_EQ(r.winusb.open_interfaces.size(), 1u);

  // Bound to the vendor driver now: WinUSB's device is given back, the pipes open.
  r.listed->listings[0].service = "OrvaneUsb";
  ASSERT_TRUE(r.link->OpenProgrammer(r.console));
  EXPECT_FALSE(r.transport->on_winusb());
  EXPECT_TRUE(r.winusb.open_interfaces.empty() && r.winusb.open_files.empty());
  EXPECT_TRUE(r.transport->pipes().InPipe.valid() && r.transport->pipes().OutPipe.valid());

  // And back: the pipes are closed, WinUSB serves.
  r.listed->listings[0].service = "WinUSB";
  ASSERT_TRUE(r.link->OpenProgrammer(r.console));
  EXPECT_TRUE(r.transport->on_winusb());
  EXPECT_FALSE(r.transport->pipes().InPipe.valid() || r.transport->pipes().OutPipe.valid());
  EXPECT_EQ(r.winusb.open_interfaces.size(), 1u);

  r.link.reset();
  EXPECT_TRUE(r.winusb.open_interfaces.empty() && r.winusb.open_files.empty());
  EXPECT_EQ(r.winusb.foreign_handles, 0);
}

TEST(WinDriverTransportTest, AShortOrFailedTransferAbortsItsPipeAndSaysWhatHappened) {
  struct Case {
    const char* what;
    FakeWinUsb::Fault fault;  // on the transfer of that number: 0 the code, 1 its packet
    bool reading;             // the packet is read (cmdEchoRead), else written (cmdEchoLoad)
    TransferStatus status;
    const char* words;
    bool listed_after = true;  // the device is still enumerated after the failure
  };
  const Case cases[] = {
      {"a short write",
       {1, true, 0},
       false,
       TransferStatus::Ok,
       "sending the test pattern failed: the programmer took only part of it"},
      {"a short read",
       {1, true, 0},
       true,
       TransferStatus::Ok,
       "reading the test pattern back failed: the programmer's answer was cut short"},
      {"no answer in time",
       {1, false, ERROR_SEM_TIMEOUT},
       true,
       TransferStatus::Timeout,
       "the programmer did not answer within"},
      {"unplugged while writing",
       {1, false, ERROR_DEVICE_NOT_CONNECTED},
       false,
       TransferStatus::NoDevice,
       "the programmer is gone"},
      {"pulled out while reading",
       {1, false, ERROR_BAD_COMMAND},
       true,
       TransferStatus::NoDevice,
       "the programmer is gone"},
      {"a stalled pipe", {1, false, ERROR_GEN_FAILURE}, true, TransferStatus::Failed, "(error 31)"},
      {"the command byte itself",
       {0, false, ERROR_GEN_FAILURE},
       true,
       TransferStatus::Failed,
       "reading the test pattern back failed: the system reported an error"},
      // A transfer in flight fails as the controller saw it, before the system says the device
      // is gone: it is no longer enumerated.
      {"a failure of a device no longer present",
       {1, false, ERROR_GEN_FAILURE},
       true,
       TransferStatus::NoDevice,
       "reading the test pattern back failed: the programmer is gone",
       false},
      {"no answer from a device no longer present",
       {1, false, ERROR_SEM_TIMEOUT},
       false,
       TransferStatus::NoDevice,
       "sending the test pattern failed: the programmer is gone",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Routed r({{FirstPath, "WinUSB"}});
    r.winusb.fault = c.fault;
    ASSERT_TRUE(r.link->OpenProgrammer(r.console));
    if (!c.listed_after)
      r.listed->listings.clear();
    // What the echo read answers: the packet of an earlier cmdEchoLoad.
    r.winusb.model.Receive(std::vector<std::uint8_t>{cmdEchoLoad});
    r.winusb.model.Receive(std::vector<std::uint8_t>(PacketSize, 0x5A));
    r.winusb.events.clear();
    try {
      if (c.reading)
        r.link->ReceivePacket(cmdEchoRead);
      else
        r.link->SendPacket(cmdEchoLoad, std::array<std::uint8_t, PacketSize>{});
      ADD_FAILURE() << "no error";
    } catch (const TransferError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.words));
      EXPECT_EQ(error.status(), c.status);
    }
    // The failed call's pipe is aborted, once, at once.
    const bool read_failed = c.reading && c.fault.transfer == 1;
    const std::string abort = "abort " + testing::PipeText(read_failed ? 0x81 : 0x02);
    ASSERT_FALSE(r.winusb.events.empty());
    EXPECT_EQ(r.winusb.events.back(), abort);
    EXPECT_EQ(std::count_if(r.winusb.events.begin(), r.winusb.events.end(),
                            [](const std::string& e) { return e.rfind("abort", 0) == 0; }),
              1);
  }
}

// The commands through each backend, against the emulated programmer behind its fake.
enum class Backend { VendorPipes, WinUsb };
const char* NameOf(Backend backend) {
  return backend == Backend::WinUsb ? "WinUsb" : "VendorPipes";
}
void PrintTo(Backend backend, std::ostream* out) {
  *out << NameOf(backend);
}

struct CommandsThroughEachBackend : ::testing::TestWithParam<Backend> {
  bool on_winusb() const { return GetParam() == Backend::WinUsb; }
  Cartridge& cartridge() { return on_winusb() ? r.winusb.cartridge : *pipes_cartridge; }
  // Waits until the device has taken all the host sent: the pipes serve it on their own thread
  // until the host has closed them.
  void Settle() {
    r.link.reset();
    if (!on_winusb())
      pipes.WaitUntilHostCloses();
  }

  std::shared_ptr<Cartridge> pipes_cartridge = std::make_shared<Cartridge>();
  FakeDriverPipes pipes{pipes_cartridge};
  Routed r{{{OtherPath, "usbccgp"}, {pipes.base(), on_winusb() ? "WinUSB" : "OrvaneUsb"}}};
  VirtualClock clock;
  CommandContext context{*r.link, r.console, clock};
  testing::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Backends, CommandsThroughEachBackend,
                         ::testing::Values(Backend::VendorPipes, Backend::WinUsb),
                         [](const auto& param_info) { return NameOf(param_info.param); });

TEST_P(CommandsThroughEachBackend, Detect) {
  EXPECT_EQ(RunDetect(context), CommandResult::Done);
  EXPECT_EQ(r.transport->on_winusb(), on_winusb());
  EXPECT_THAT(r.console.log, ElementsAre("Orvane is present!", ""));
  EXPECT_THAT(r.console.titles, ElementsAre("ORVANE DEMO CART"));
}

TEST_P(CommandsThroughEachBackend, DumpOfTheRom) {
  r.console.dump_size_text = "65536";
  r.console.save_path = (dir / "dump.vb").string();
  EXPECT_EQ(RunDump(context), CommandResult::Done);
  const auto rom = cartridge().rom().first(65536);
  EXPECT_EQ(testing::ReadAll(dir / "dump.vb"), std::vector<std::uint8_t>(rom.begin(), rom.end()));
}

TEST_P(CommandsThroughEachBackend, WriteOfTheSram) {
  const auto image = testing::Pattern(SramSize, 3);
  testing::WriteAll(dir / "save.ram", image);
  r.console.operation_type = Memory::Sram;
  r.console.auto_erase = false;
  r.console.open_path = (dir / "save.ram").string();
  EXPECT_EQ(RunProgram(context), CommandResult::Done);
  Settle();
  const auto sram = cartridge().sram();
  EXPECT_EQ(std::vector<std::uint8_t>(sram.begin(), sram.end()), image);
}

}  // namespace
}  // namespace orvane
