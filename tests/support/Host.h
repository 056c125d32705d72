#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

#include "link/Codes.h"
#include "link/Transport.h"

namespace orvane::testing {

// The host's side of the device's exchanges, byte for byte on a transport: the model is driven
// as the wire drives it, without the link's rules in between.
struct Host {
  Transport& transport;

  // The code byte, then the payload; returns the payload's result (the code's when none).
  TransferResult Send(std::uint8_t code, std::span<const std::uint8_t> payload) {
    const TransferResult sent = transport.Write(std::span(&code, 1));
    EXPECT_EQ(sent.status, TransferStatus::Ok) << sent.detail;
    return payload.empty() ? sent : transport.Write(payload);
  }
  TransferResult Packet(std::uint8_t code) {
    const std::array<std::uint8_t, PacketSize> zero{};
    return Send(code, zero);
  }
  TransferResult SetAddress(std::uint32_t address) {
    std::array<std::uint8_t, PacketSize> packet{};
    for (int i = 0; i < 4; ++i)
      packet[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (8 * i));
    return Send(cmdSetAddress, packet);
  }
  TransferResult WriteBlock(std::uint8_t code, std::uint8_t fill) {
    std::array<std::uint8_t, BlockSize> block;
    block.fill(fill);
    return Send(code, block);
  }
  std::array<std::uint8_t, BlockSize> ReadBlock(std::uint8_t code) {
    Send(code, {});
    std::array<std::uint8_t, BlockSize> block{};
    const TransferResult got = transport.Read(block);
    EXPECT_EQ(got.transferred, BlockSize) << TransferStatusText(got.status);
    return block;
  }
};

}  // namespace orvane::testing
