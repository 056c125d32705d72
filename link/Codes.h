#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// Every exchange is one command byte, then a block or a packet.
inline constexpr std::size_t BlockSize = 2048;
inline constexpr std::size_t PacketSize = 64;

inline constexpr std::uint8_t cmdSetAddress = 0xBA;  // packet out: address, little-endian
inline constexpr std::uint8_t cmdReadRom = 0x1A;     // block in
inline constexpr std::uint8_t cmdReadSram = 0x2A;    // block in
inline constexpr std::uint8_t cmdWriteRom = 0x15;    // block out
inline constexpr std::uint8_t cmdWriteSram = 0x25;   // block out
inline constexpr std::uint8_t cmdEraseRom = 0x1E;    // packet out, zeros
inline constexpr std::uint8_t cmdEraseSram = 0x2E;   // packet out, zeros
inline constexpr std::uint8_t cmdEchoLoad = 0xDA;    // packet out
inline constexpr std::uint8_t cmdEchoRead = 0xCA;    // packet in

// The cartridge: 8 MiB of flash ROM, its title block, and 8 KiB of SRAM.
inline constexpr std::size_t RomSize = 0x800000;
inline constexpr std::uint32_t TitleAddress = 0x3FFEF0;
inline constexpr std::size_t TitleLength = 20;
inline constexpr std::size_t SramSize = 0x2000;

}  // namespace orvane
