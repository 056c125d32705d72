#include "capture/ReplayTransport.h"

#include <algorithm>
#include <cstdio>

#include "capture/Usbmon.h"
#include "link/ProgrammerLink.h"

namespace orvane {

namespace {

constexpr std::size_t BytesShown = 8;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t i = 0; i < std::min(bytes.size(), BytesShown); ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += (i == 0 ? "" : " ") + std::string(digits);
  }
  if (bytes.size() > BytesShown)
    text += " ...";
  return text;
}

std::string Bytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// A command byte with what it asks, "1E: starting the ROM erase"; other bytes in hex.
std::string Written(std::span<const std::uint8_t> written, std::size_t length) {
  std::string text = Hex(written);
  if (length == 1 && written.size() == 1)
    text += ": " + CommandAction(written[0]);
  return text;
}

// "a write of 1 byte to endpoint 0x02 (0A: ...)", "a read of 2048 bytes from endpoint 0x81".
std::string Transfer(bool read, std::size_t length, std::span<const std::uint8_t> written) {
  if (read)
    return "a read of " + Bytes(length) + " from endpoint 0x81";
  std::string text = "a write of " + Bytes(length) + " to endpoint 0x02";
  if (!written.empty())
    text += " (" + Written(written, length) + ")";
  return text;
}

}  // namespace

OpenResult ReplayTransport::Open() {
  // The capture holds no opens: the programmer is there unless the capture has none of it, or
  // it ended with the programmer gone (a command then looks for it in vain).
  if (exchanges_.empty())
    return {false, false, {}};
  if (next_ >= exchanges_.size() && exchanges_.back().status == TransferStatus::NoDevice)
    return {false, false, {}};
  return {true, true, {}};
}

const Exchange* ReplayTransport::Next(bool read, std::span<const std::uint8_t> written,
                                      std::size_t length) {
  if (difference_)
    return nullptr;
  const std::size_t index = next_++;
  const std::string number = "exchange " + std::to_string(index + 1);
  const std::string got = Transfer(read, length, written);
  if (index >= exchanges_.size()) {
    difference_ = number + ": the command made " + got + ", but the capture ends after " +
                  std::to_string(exchanges_.size()) + " exchanges";
    return nullptr;
  }
  const Exchange& expected = exchanges_[index];
  const std::string wanted = Transfer(expected.read, expected.length, expected.data);
  if (expected.read != read || expected.length != length) {
    difference_ = number + ": the command made " + got + ", the capture has " + wanted;
    return nullptr;
  }
  // A capture may keep only the first bytes of a write: those are compared.
  const std::size_t compared = std::min(written.size(), expected.data.size());
  const auto [mine, theirs] =
      std::mismatch(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(compared),
                    expected.data.begin());
  if (mine != written.begin() + static_cast<std::ptrdiff_t>(compared)) {
    const auto at = static_cast<std::size_t>(mine - written.begin());
    const std::string from = at == 0 ? "" : ", from byte " + std::to_string(at);
    difference_ = number + " (a write of " + Bytes(length) + " to endpoint 0x02" + from +
                  "): the command sent " + Written(written.subspan(at), length) +
                  ", the capture holds " + Written(std::span(expected.data).subspan(at), length);
    return nullptr;
  }
  return &expected;
}

TransferResult ReplayTransport::Parted() const {
  return {TransferStatus::Failed, 0, "the replay parted from the capture"};
}

TransferResult ReplayTransport::Write(std::span<const std::uint8_t> bytes) {
  const Exchange* exchange = Next(false, bytes, bytes.size());
  if (!exchange)
    return Parted();
  return {exchange->status, std::min(exchange->transferred, bytes.size()), exchange->detail};
}

TransferResult ReplayTransport::Read(std::span<std::uint8_t> bytes) {
  const Exchange* exchange = Next(true, {}, bytes.size());
  if (!exchange)
    return Parted();
  // Bytes the capture did not keep (a short snapshot length) read as zeros.
  const std::size_t moved = std::min(exchange->transferred, bytes.size());
  const std::size_t kept = std::min(moved, exchange->data.size());
  std::copy_n(exchange->data.begin(), kept, bytes.begin());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(kept),
            bytes.begin() + static_cast<std::ptrdiff_t>(moved), std::uint8_t{0});
  return {exchange->status, moved, exchange->detail};
}

std::optional<std::string> ReplayTransport::difference() const {
  if (difference_)
    return difference_;
  if (next_ < exchanges_.size())
    return "the commands ended after " + std::to_string(next_) + " of the capture's " +
           std::to_string(exchanges_.size()) + " exchanges; the next is " +
           Transfer(exchanges_[next_].read, exchanges_[next_].length, exchanges_[next_].data);
  return std::nullopt;
}

}  // namespace orvane
