// The gadget's server on stand-in endpoints: the host's transfers in the order the link makes
// them, and what the emulated programmer answers on IN.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <vector>

#include "emulator/Cartridge.h"
#include "gadget/FunctionFsDescriptors.h"
#include "gadget/GadgetServer.h"
#include "link/Codes.h"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The host's OUT transfers, queued; every IN transfer the server makes, kept. When the host has
// nothing more to send, the endpoint fails as when the host goes away.
class ScriptedEndpoints final : public FunctionEndpoints {
 public:
  long ReadOut(std::span<std::uint8_t> out) override {
    asked.push_back(out.size());
    if (outs.empty())
      return -1;
    Bytes next = std::move(outs.front());
    outs.pop_front();
    EXPECT_LE(next.size(), out.size()) << "a request shorter than the host's transfer";
    std::copy(next.begin(), next.end(), out.begin());
    return static_cast<long>(next.size());
  }
  bool WriteIn(std::span<const std::uint8_t> bytes) override {
    ins.emplace_back(bytes.begin(), bytes.end());
    return true;
  }
  void HaltOut() override { ++halts; }

  std::deque<Bytes> outs;
  std::vector<std::size_t> asked;
  std::vector<Bytes> ins;
  int halts = 0;
};

Bytes Packet(std::uint32_t address) {
  Bytes packet(PacketSize, 0);
  for (int i = 0; i < 4; ++i)
    packet[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (8 * i));
  return packet;
}

// SetAddress, then `blocks` ROM reads, as the link sends them: each code byte alone.
std::deque<Bytes> ReadRomTransfers(std::uint32_t address, int blocks) {
  std::deque<Bytes> outs{{cmdSetAddress}, Packet(address)};
  for (int i = 0; i < blocks; ++i)
    outs.push_back({cmdReadRom});
  return outs;
}

struct ServeCase {
  const char* name;
  std::vector<const char*> faults;
  int blocks_sent;      // ROM reads the host asks for
  int blocks_answered;  // IN transfers of a block the server makes
  ServeEnd end;
  std::size_t last_in_size = BlockSize;  // of the last IN transfer
};

class GadgetServing : public ::testing::TestWithParam<ServeCase> {};

TEST_P(GadgetServing, AnswersUntilThePlanStopsIt) {
  const ServeCase& c = GetParam();
  Cartridge cartridge;
  VirtualClock clock;
  FaultPlan plan;
  for (const char* fault : c.faults)
    ASSERT_TRUE(plan.Add(fault)) << fault;
  EmulatedProgrammer programmer(cartridge, clock, plan);
  ScriptedEndpoints endpoints;
  endpoints.outs = ReadRomTransfers(2 * BlockSize, c.blocks_sent);
  std::ostringstream log;
  GadgetServer server(programmer, endpoints, log);

  EXPECT_EQ(server.Serve(), c.end);
  int blocks = 0;
  for (const Bytes& in : endpoints.ins)
    blocks += in.size() >= PacketSize ? 1 : 0;
  EXPECT_EQ(blocks, c.blocks_answered);
  ASSERT_FALSE(endpoints.ins.empty());
  // The first block is the ROM's third, whole, wherever a fault falls later.
  const Bytes& first = endpoints.ins.front();
  if (first.size() == BlockSize) {
    EXPECT_TRUE(std::equal(first.begin(), first.end(), cartridge.rom().begin() + 2 * BlockSize));
  }
  EXPECT_EQ(endpoints.ins.back().size(), c.last_in_size);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GadgetServing,
    ::testing::Values(
        // The host goes when its transfers run out.
        ServeCase{"NoFault", {}, 4, 4, ServeEnd::EndpointFailed},
        ServeCase{"Unplugged", {"unplug@2"}, 4, 2, ServeEnd::Unplugged},
        ServeCase{"Silent", {"timeout@3"}, 4, 3, ServeEnd::Silent},
        // Half a block is 16 whole packets: a zero-length packet ends the transfer.
        ServeCase{"ShortRead", {"short-read@1"}, 3, 3, ServeEnd::EndpointFailed, BlockSize},
        ServeCase{"ShortLastRead", {"short-read@2"}, 3, 3, ServeEnd::EndpointFailed, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(GadgetServer, AsksForEachPayloadWithItsExactLength) {
  // A request longer than the host's transfer would wait on after it, for bytes of the next.
  Cartridge cartridge;
  VirtualClock clock;
  EmulatedProgrammer programmer(cartridge, clock, {});
  ScriptedEndpoints endpoints;
  Bytes block(BlockSize, 0x0F);
  endpoints.outs = {{cmdSetAddress}, Packet(0), {cmdWriteSram}, block,
                    {cmdSetAddress}, Packet(0), {cmdReadSram}};
  std::ostringstream log;
  GadgetServer server(programmer, endpoints, log);
  EXPECT_EQ(server.Serve(), ServeEnd::EndpointFailed);
  const std::vector<std::size_t> asked = {PacketSize, PacketSize, PacketSize, BlockSize,
                                          PacketSize, PacketSize, PacketSize, PacketSize};
  EXPECT_EQ(endpoints.asked, asked);
  ASSERT_EQ(endpoints.ins.size(), 1u);
  EXPECT_EQ(endpoints.ins[0], Bytes(BlockSize, 0x0F));  // the SRAM as written
}

TEST(GadgetServer, ASilentProgrammerTakesNoTransfer) {
  Cartridge cartridge;
  VirtualClock clock;
  FaultPlan plan;
  ASSERT_TRUE(plan.Add("timeout@0"));
  EmulatedProgrammer programmer(cartridge, clock, plan);
  ScriptedEndpoints endpoints;
  endpoints.outs = ReadRomTransfers(0, 1);
  std::ostringstream log;
  GadgetServer server(programmer, endpoints, log);
  EXPECT_EQ(server.Serve(), ServeEnd::Silent);
  EXPECT_TRUE(endpoints.asked.empty());
  EXPECT_EQ(endpoints.outs.size(), 3u);
}

// ---- The descriptors FunctionFS is given ----

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                    bytes[at + 3] << 24);
}

struct LayoutCase {
  bool has_bulk_out;
  std::vector<std::uint8_t> endpoints;
};

class Descriptors : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Descriptors, NameTheInterfaceAndItsBulkEndpoints) {
  const LayoutCase& c = GetParam();
  const Bytes blob = FunctionFsDescriptors({c.has_bulk_out});
  ASSERT_GE(blob.size(), 16u);
  EXPECT_EQ(U32At(blob, 4), blob.size());
  EXPECT_EQ(U32At(blob, 12), 1 + c.endpoints.size());  // descriptors at full speed
  std::size_t at = 16;
  ASSERT_EQ(blob[at + 1], 4);  // an interface descriptor
  EXPECT_EQ(blob[at + 4], c.endpoints.size());
  EXPECT_EQ(blob[at + 5], 0xFF);  // vendor class
  at += blob[at];
  std::vector<std::uint8_t> found;
  while (at < blob.size()) {
    ASSERT_EQ(blob[at + 1], 5);           // an endpoint descriptor
    EXPECT_EQ(blob[at + 3], 2);           // bulk
    EXPECT_EQ(blob[at + 4], PacketSize);  // 64-byte packets
    EXPECT_EQ(blob[at + 5], 0);
    found.push_back(blob[at + 2]);
    at += blob[at];
  }
  EXPECT_EQ(at, blob.size());
  EXPECT_EQ(found, c.endpoints);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Descriptors,
                         ::testing::Values(LayoutCase{true, {0x81, 0x02}},
                                           LayoutCase{false, {0x81}}));

TEST(Descriptors, TheStringsBlockHoldsItsLengthAndOneString) {
  const Bytes blob = FunctionFsStrings();
  EXPECT_EQ(U32At(blob, 4), blob.size());
  EXPECT_EQ(U32At(blob, 8), 1u);   // strings
  EXPECT_EQ(U32At(blob, 12), 1u);  // languages
  EXPECT_EQ(blob[16] | blob[17] << 8, 0x0409);
  EXPECT_EQ(blob.back(), 0);
}

}  // namespace
}  // namespace orvane
