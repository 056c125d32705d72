/*
 * Drives the WinUSB transport against a fake of the WinUSB calls and checks the exact order of
 * calls, the results reported and that what was opened is given back. Each test builds the fake
 * first, then a transport from the fake's call table, and reads the fake's records once the
 * transport has acted. The first tests cover opening, refusal and cleanup after a failed step; the
 * next cover blocking transfers and reopening. The last one starts several exchanges at once and
 * follows them through collection, failure and drain. Expected event lists mostly build on the one
 * list of a good open, so a change to the open sequence shows up in several tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "link/win/WinUsbTransport.h"
#include "tests/link/win/FakeWinUsb.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::FakeWinUsb;
using ::testing::HasSubstr;

// Doubles as the name handed to Open and as text the refusal reasons must quote unchanged.
const std::string Path = "\\\\?\\usb#vid_03eb&pid_0004#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// The calls of an open that succeeds on the fake's two pipes.
const std::vector<std::string> GoodOpen = {"create",   "initialize",  "settings 0", "pipe 0 0",
                                           "pipe 0 1", "policy 0x81", "policy 0x02"};

// Takes the first list by value, so appending to it leaves the shared GoodOpen as it was for the
// next use.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

TEST(WinUsbTransportTest, OpensOverlappedAndSetsTheTimeLimitOnBothPipes) {
  // The second limit differs from the default, which shows that the constructor's value reaches
  // the pipes and not a fixed one. Both entries must have the same type, or the braced list would
  // not compile.
  for (const auto limit : {TransferTimeLimit, std::chrono::milliseconds(1234)}) {
    SCOPED_TRACE(limit.count());
    FakeWinUsb fake;
    WinUsbTransport transport(limit, FakeWinUsb::Calls());
    const OpenResult result = transport.Open(Path);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.reason, "");
    EXPECT_TRUE(transport.open());
    // Comparing the whole list also proves that a good open frees and closes nothing.
    EXPECT_EQ(fake.events, GoodOpen);
    ASSERT_EQ(fake.creates.size(), 1u);
    const auto& create = fake.creates[0];
    // Read and write access, shared for both, no security attributes, only an existing
    // object, overlapped I/O, no template.
    EXPECT_EQ(create.path, Path);
    EXPECT_EQ(create.access, static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE));
    EXPECT_EQ(create.share, static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_FALSE(create.security_given);
    EXPECT_EQ(create.creation, static_cast<DWORD>(OPEN_EXISTING));
    // WinUsb_Initialize needs a file opened for overlapped I/O, and the queued exchanges depend on
    // it too.
    EXPECT_EQ(create.flags, static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED));
    EXPECT_FALSE(create.template_given);
    // The pipe policy is a ULONG in milliseconds, so the second round must store 1234.
    const auto value = static_cast<ULONG>(limit.count());
    ASSERT_EQ(fake.policies.size(), 2u);
    // The IN pipe is set first, matching the order of the two policy events in GoodOpen.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(fake.policies[i].pipe, i == 0 ? WinUsbInPipe : WinUsbOutPipe);
      EXPECT_EQ(fake.policies[i].type, static_cast<ULONG>(PIPE_TRANSFER_TIMEOUT));
      EXPECT_EQ(fake.policies[i].length, sizeof(ULONG));
      EXPECT_EQ(fake.policies[i].value, value);
    }
    EXPECT_EQ(fake.foreign_handles, 0);
  }
}

TEST(WinUsbTransportTest, AnInterfaceWithoutBothBulkPipesIsRefusedWithWhatItHas) {
  using Pipes = std::vector<WINUSB_PIPE_INFORMATION>;
  // The fields are type, pipe address, packet size and interval. Bit 7 of the address marks the IN
  // direction, so 0x81 is endpoint 1 IN and 0x02 is endpoint 2 OUT.
  const WINUSB_PIPE_INFORMATION bulk_in{UsbdPipeTypeBulk, 0x81, 64, 0};
  const WINUSB_PIPE_INFORMATION bulk_out{UsbdPipeTypeBulk, 0x02, 64, 0};
  struct Case {
    const char* what;
    Pipes pipes;
    const char* reason;  // empty: accepted
  };
  // A pipe counts only if both its type and its address match; order and extra pipes do not
  // matter. The reason names a missing IN pipe before a missing OUT pipe, but lists the pipes
  // found in the order the interface gives them, hence 0x82 before 0x01 in the last case.
  const Case cases[] = {
      {"both, the OUT pipe first", {bulk_out, bulk_in}, ""},
      {"both among others",
       {{UsbdPipeTypeInterrupt, 0x83, 8, 10}, bulk_in, {UsbdPipeTypeBulk, 0x04, 64, 0}, bulk_out},
       ""},
      {"no pipe at all",
       {},
       "it has no bulk IN pipe 0x81 and no bulk OUT pipe 0x02 (its pipes: none)"},
      {"no OUT pipe", {bulk_in}, "it has no bulk OUT pipe 0x02 (its pipes: bulk 0x81)"},
      {"no IN pipe", {bulk_out}, "it has no bulk IN pipe 0x81 (its pipes: bulk 0x02)"},
      {"0x81 is an interrupt pipe",
       {{UsbdPipeTypeInterrupt, 0x81, 64, 1}, bulk_out},
       "it has no bulk IN pipe 0x81 (its pipes: interrupt 0x81, bulk 0x02)"},
      {"the other endpoint numbers",
       {{UsbdPipeTypeBulk, 0x82, 64, 0}, {UsbdPipeTypeBulk, 0x01, 64, 0}},
       "it has no bulk IN pipe 0x81 and no bulk OUT pipe 0x02 (its pipes: bulk 0x82, bulk 0x01)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWinUsb fake;
    fake.pipes = c.pipes;
    WinUsbTransport transport(TransferTimeLimit, FakeWinUsb::Calls());
    const OpenResult result = transport.Open(Path);
    const bool accepted = std::string(c.reason).empty();
    EXPECT_EQ(result.ok(), accepted);
    EXPECT_EQ(transport.open(), accepted);
    if (accepted) {
      EXPECT_EQ(result.reason, "");
      EXPECT_EQ(fake.policies.size(), 2u);
      continue;
    }
    EXPECT_FALSE(result.read_channel || result.write_channel);
    EXPECT_EQ(result.reason, "cannot use the WinUSB device " + Path + ": " + c.reason);
    // Nothing set up on a device it will not use, and all it took is given back.
    EXPECT_TRUE(fake.policies.empty());
    // Guards the iterator arithmetic below, which needs at least two events.
    ASSERT_GE(fake.events.size(), 2u);
    // Just the tail is compared, because the number of pipe queries before it varies with the
    // case. The interface must be freed before the file under it is closed. The parentheses
    // matter: braces would build a vector of two iterators instead of copying the strings.
    EXPECT_THAT(std::vector(fake.events.end() - 2, fake.events.end()),
                ElementsAre("free", "close"));
    EXPECT_TRUE(fake.open_files.empty() && fake.open_interfaces.empty());
    // After a refusal the transport must answer as closed, not try the device it has just given
    // back.
    EXPECT_EQ(transport.Write(std::vector<std::uint8_t>(1)).status, TransferStatus::NotOpen);
  }
}

TEST(WinUsbTransportTest, AFailedStepOfTheOpenIsNamedAndWhatItTookIsGivenBack) {
  using Step = FakeWinUsb::Step;
  struct Case {
    Step step;
    DWORD error;
    const char* words;
    std::vector<std::string> events;
  };
  // Each list is GoodOpen up to the failing call, followed by the undoing of what had succeeded. A
  // failed create leaves nothing to undo, a failed initialize just the file, and later steps both
  // the interface and the file. The policy case stops at pipe 0x81, so 0x02 is not tried.
  const Case cases[] = {
      {Step::Create, ERROR_ACCESS_DENIED, ": ", {"create"}},
      {Step::Initialize,
       ERROR_GEN_FAILURE,
       ": WinUsb_Initialize: ",
       {"create", "initialize", "close"}},
      {Step::Settings,
       ERROR_GEN_FAILURE,
       ": cannot read its interface: ",
       {"create", "initialize", "settings 0", "free", "close"}},
      {Step::Pipe,
       ERROR_GEN_FAILURE,
       ": cannot read its pipe 0: ",
       {"create", "initialize", "settings 0", "pipe 0 0", "free", "close"}},
      {Step::Policy,
       ERROR_INVALID_PARAMETER,
       ": cannot set the time limit of pipe 0x81: ",
       {"create", "initialize", "settings 0", "pipe 0 0", "pipe 0 1", "policy 0x81", "free",
        "close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    FakeWinUsb fake;
    fake.failing_step = c.step;
    fake.failing_error = c.error;
    WinUsbTransport transport(TransferTimeLimit, FakeWinUsb::Calls());
    const OpenResult result = transport.Open(Path);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(fake.events, c.events);
    EXPECT_THAT(result.reason, HasSubstr("cannot use the WinUSB device " + Path + c.words));
    // The error code must appear as a decimal number: ERROR_ACCESS_DENIED gives "(error 5)". The
    // wording between the step's name and the number is left open.
    EXPECT_THAT(result.reason, HasSubstr("(error " + std::to_string(c.error) + ")"));
    EXPECT_TRUE(fake.open_files.empty() && fake.open_interfaces.empty());
    EXPECT_EQ(fake.foreign_handles, 0);
  }
}

TEST(WinUsbTransportTest, EachTransferIsOneBlockingCallOfItsWholeLength) {
  FakeWinUsb fake;
  WinUsbTransport transport(TransferTimeLimit, FakeWinUsb::Calls());
  ASSERT_TRUE(transport.Open(Path).ok());
  // Drops the seven events of the open, so the list checked below starts with the first transfer.
  fake.events.clear();

  const auto packet = testing::Pattern(PacketSize, 5);
  const std::uint8_t load[] = {cmdEchoLoad};
  const std::uint8_t read[] = {cmdEchoRead};
  std::vector<std::uint8_t> echo(PacketSize);
  struct Step {
    TransferResult result;
    std::size_t length;
  };
  // The transfers run while this array is being filled. A braced list is evaluated from left to
  // right, so the load command, its packet, the read command and the read are sure to happen in
  // that order.
  const Step steps[] = {
      {transport.Write(load), 1},
      {transport.Write(packet), PacketSize},
      {transport.Write(read), 1},
      {transport.Read(echo), PacketSize},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(step.result.status, TransferStatus::Ok);
    EXPECT_EQ(step.result.transferred, step.length);
  }
  EXPECT_EQ(echo, packet);
  EXPECT_THAT(fake.events,
              ElementsAre("write 0x02 1", "write 0x02 64", "write 0x02 1", "read 0x81 64"));
  // A blocking transfer passes no OVERLAPPED, even though the file was opened for overlapped I/O.
  EXPECT_FALSE(fake.overlapped_given);
}

TEST(WinUsbTransportTest, EachDeviceIsFreedAndClosedExactlyOnce) {
  // Declared outside the block so that it outlives the transport and can record the free and close
  // made by the destructor.
  FakeWinUsb fake;
  {
    WinUsbTransport transport(TransferTimeLimit, FakeWinUsb::Calls());
    ASSERT_TRUE(transport.Open(Path).ok());
    const std::uint8_t code[] = {cmdEchoRead};
    EXPECT_EQ(transport.Write(code).status, TransferStatus::Ok);
    // The next open gives back the first device before it opens the second: WinUSB serves
    // one handle at a time.
    ASSERT_TRUE(transport.Open(Path).ok());
    // An open that fails leaves nothing open, and nothing to give back twice.
    fake.failing_step = FakeWinUsb::Step::Initialize;
    // The device from the second open is given back before this attempt starts, so a failed reopen
    // does not fall back to it.
    EXPECT_FALSE(transport.Open(Path).ok());
    EXPECT_FALSE(transport.open());
    fake.failing_step.reset();
    // Nothing closes this one explicitly; its final free and close come from the transport's
    // destructor.
    ASSERT_TRUE(transport.Open(Path).ok());
  }
  // The lists add up to 10 events for the first open with its write, 9 for the second, 3 for the
  // failed one and 9 for the last, 31 in all.
  const auto expected = Then(Then(Then(Then(GoodOpen, {"write 0x02 1", "free", "close"}),
                                       Then(GoodOpen, {"free", "close"})),
                                  {"create", "initialize", "close"}),
                             Then(GoodOpen, {"free", "close"}));
  EXPECT_EQ(fake.events, expected);
  EXPECT_TRUE(fake.open_files.empty() && fake.open_interfaces.empty());
  EXPECT_EQ(fake.foreign_handles, 0);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// Queued exchanges: each one's write and read started at once as overlapped requests, collected
// in order; a failed or short one aborts its pipe, and a drain leaves no request uncollected.
TEST(WinUsbTransportTest, QueuedBlockReadsAreOverlappedRequestsCollectedInOrder) {
  struct Case {
    const char* name;
    std::optional<FakeWinUsb::Fault> fault;  // counted over the queued transfers: each
                                             // exchange is a write and a read
    std::size_t good;                        // exchanges that end well before the failed one
    TransferStatus status;                   // of the failed one's answer
  };
  // Transfers count from 0, so exchange i owns write 2i and read 2i+1. Fault 3 is therefore the
  // answer of exchange 1, after one good exchange; fault 5 is the answer of exchange 2, after two;
  // fault 2 is the command of exchange 1. A short answer still ends with status Ok, and just its
  // length tells.
  const Case cases[] = {
      {"all well", std::nullopt, 4, TransferStatus::Ok},
      {"second answer short", FakeWinUsb::Fault{3, true, 0}, 1, TransferStatus::Ok},
      {"third answer times out", FakeWinUsb::Fault{5, false, ERROR_SEM_TIMEOUT}, 2,
       TransferStatus::Timeout},
      {"second command gone", FakeWinUsb::Fault{2, false, ERROR_DEVICE_NOT_CONNECTED}, 1,
       TransferStatus::NoDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWinUsb fake;
    fake.cartridge.LoadRom(testing::Pattern(RomSize, 9));
    WinUsbTransport transport(TransferTimeLimit, FakeWinUsb::Calls());
    ASSERT_TRUE(transport.Open(Path).ok());
    // The bytes after the command are zero. Command and address go out as two writes, and the
    // block reads are then compared from ROM offset 0.
    std::array<std::uint8_t, 1 + PacketSize> address{cmdSetAddress};
    ASSERT_EQ(transport.Write(std::span(address).first(1)).status, TransferStatus::Ok);
    ASSERT_EQ(transport.Write(std::span(address).subspan(1)).status, TransferStatus::Ok);
    // Set after the open and the address writes, so that these go through and the fault falls
    // among the queued transfers.
    fake.fault = c.fault;
    fake.events.clear();

    auto queue = transport.StartQueue(4);
    ASSERT_TRUE(queue);
    const std::uint8_t code = cmdReadRom;
    // Sized before the first Submit, so no buffer moves while a request may still be writing into
    // it.
    std::vector<std::vector<std::uint8_t>> blocks(4, std::vector<std::uint8_t>(BlockSize));
    for (auto& block : blocks)
      queue->Submit(std::span(&code, 1), block);
    EXPECT_TRUE(fake.overlapped_given);
    // Four exchanges of a write and a read each make 8 requests, all started before the first
    // Reap.
    EXPECT_EQ(fake.most_outstanding, 8u);
    for (std::size_t i = 0; i < c.good; ++i) {
      const ExchangeResult result = queue->Reap();
      EXPECT_EQ(result.command.status, TransferStatus::Ok);
      EXPECT_EQ(result.answer.transferred, BlockSize);
      const auto rom = fake.cartridge.rom().subspan(i * BlockSize, BlockSize);
      EXPECT_TRUE(std::equal(blocks[i].begin(), blocks[i].end(), rom.begin())) << i;
    }
    if (c.fault) {
      const ExchangeResult failed = queue->Reap();
      // Even transfer numbers are commands and odd ones answers, so this picks the half of the
      // exchange that was made to fail.
      const TransferResult& end = c.fault->transfer % 2 == 0 ? failed.command : failed.answer;
      EXPECT_EQ(end.status, c.status);
      if (c.fault->half) {
        EXPECT_EQ(end.transferred, BlockSize / 2);
      }
      // The abort goes to the pipe of the failed transfer, and a short answer causes one as well
      // despite its Ok status.
      EXPECT_THAT(fake.events,
                  ::testing::Contains(c.fault->transfer % 2 == 0 ? "abort 0x02" : "abort 0x81"));
    }
    // With a fault, exchanges behind the failed one are still queued here: two when exchange 1
    // failed, one when exchange 2 did. Locals are destroyed in reverse order, so the blocks go
    // before the queue; draining here collects the requests while their buffers still exist.
    queue->Drain();
    EXPECT_EQ(queue->pending(), 0u);
    EXPECT_TRUE(fake.outstanding.empty());
    EXPECT_EQ(fake.foreign_handles, 0);
  }
}

}  // namespace
}  // namespace orvane
