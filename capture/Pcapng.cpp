#include "capture/Pcapng.h"

#include <limits>
#include <optional>

#include "capture/ByteOrder.h"
#include "capture/Usbmon.h"

namespace orvane {

namespace {

constexpr std::uint32_t SectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t InterfaceBlock = 1;
constexpr std::uint32_t EnhancedPacketBlock = 6;
constexpr std::uint32_t ByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t OptionEnd = 0;
constexpr std::uint16_t OptionComment = 1;
constexpr std::uint16_t OptionName = 2;            // the interface's name
constexpr std::uint16_t OptionApplication = 4;     // the section's writer
constexpr std::uint16_t OptionTimeResolution = 9;  // the interface's timestamp unit
constexpr std::uint8_t Microseconds = 6;           // 10^-6 s
constexpr std::uint32_t SnapLength = 0x40000;
// Block header (type, length) and trailer (length again).
constexpr std::size_t BlockFrame = 12;

// Builds a block little-endian: its body, then its options, framed by its lengths.
class BlockBuilder {
 public:
  explicit BlockBuilder(std::uint32_t type) {
    Put32(type);
    Put32(0);  // the length, set by Finish
  }

  void Put16(std::uint16_t value) { AppendLittle(bytes_, value, 2); }
  void Put32(std::uint32_t value) { AppendLittle(bytes_, value, 4); }
  void Put64(std::uint64_t value) { AppendLittle(bytes_, value, 8); }
  void PutBytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    Pad();
  }
  void PutOption(std::uint16_t code, std::span<const std::uint8_t> value) {
    Put16(code);
    Put16(static_cast<std::uint16_t>(value.size()));
    PutBytes(value);
  }
  void PutOption(std::uint16_t code, const std::string& text) {
    PutOption(code, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  std::vector<std::uint8_t> Finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() + 4);
    Put32(length);
    for (std::size_t i = 0; i < 4; ++i)
      bytes_[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return std::move(bytes_);
  }

 private:
  void Pad() {
    while (bytes_.size() % 4 != 0)
      bytes_.push_back(0);
  }
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> SectionHeader() {
  BlockBuilder block(SectionHeaderBlock);
  block.Put32(ByteOrderMagic);
  block.Put16(1);  // version 1.0
  block.Put16(0);
  block.Put64(std::numeric_limits<std::uint64_t>::max());  // section length not given
  block.PutOption(OptionApplication, std::string("Orvane"));
  block.Put32(OptionEnd);
  return block.Finish();
}

std::vector<std::uint8_t> InterfaceDescription() {
  BlockBuilder block(InterfaceBlock);
  block.Put16(LinkTypeUsbmon);
  block.Put16(0);
  block.Put32(SnapLength);
  block.PutOption(OptionName, std::string("usbmon1"));
  block.PutOption(OptionTimeResolution, std::span(&Microseconds, 1));
  block.Put32(OptionEnd);
  return block.Finish();
}

// Reads a section's integers in its byte order, never past the end.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  std::optional<std::uint64_t> Get(std::size_t offset, std::size_t size) const {
    return ReadNumber(bytes_, offset, size, big_endian_);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_endian_;
};

// The comment among a block's options, which run from `offset` to the end of `body`.
std::string CommentOption(std::span<const std::uint8_t> body, std::size_t offset, bool big_endian) {
  const Reader reader(body, big_endian);
  while (offset + 4 <= body.size()) {
    const auto code = *reader.Get(offset, 2);
    const auto length = static_cast<std::size_t>(*reader.Get(offset + 2, 2));
    if (code == OptionEnd || length > body.size() - offset - 4)
      break;
    if (code == OptionComment)
      return std::string(body.begin() + static_cast<std::ptrdiff_t>(offset + 4),
                         body.begin() + static_cast<std::ptrdiff_t>(offset + 4 + length));
    offset += 4 + (length + 3) / 4 * 4;
  }
  return {};
}

}  // namespace

PcapngWriter::PcapngWriter(const std::string& path) : file_(path) {
  if (!file_.is_open()) {
    error_ = file_.error();
    return;
  }
  if (Put(SectionHeader()))
    Put(InterfaceDescription());
}

bool PcapngWriter::Put(const std::vector<std::uint8_t>& block) {
  if (!ok())
    return false;
  if (!file_.Write(block)) {
    error_ = file_.error();
    file_.Close();
    return false;
  }
  return true;
}

bool PcapngWriter::Append(std::chrono::microseconds time, std::span<const std::uint8_t> header,
                          std::span<const std::uint8_t> data, const std::string& comment) {
  if (!ok())
    return false;
  const auto stamp = static_cast<std::uint64_t>(time.count());
  const auto length = static_cast<std::uint32_t>(header.size() + data.size());
  BlockBuilder block(EnhancedPacketBlock);
  block.Put32(0);  // the one interface
  block.Put32(static_cast<std::uint32_t>(stamp >> 32));
  block.Put32(static_cast<std::uint32_t>(stamp));
  block.Put32(length);
  block.Put32(length);
  std::vector<std::uint8_t> packet(header.begin(), header.end());
  packet.insert(packet.end(), data.begin(), data.end());
  block.PutBytes(packet);
  if (!comment.empty()) {
    block.PutOption(OptionComment, comment);
    block.Put32(OptionEnd);
  }
  return Put(block.Finish());
}

PcapngContents ParsePcapng(std::span<const std::uint8_t> bytes) {
  PcapngContents contents;
  std::vector<std::uint16_t> interfaces;  // link types of the current section's interfaces
  bool big_endian = false;
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const std::span<const std::uint8_t> rest = bytes.subspan(offset);
    if (rest.size() < BlockFrame) {
      contents.error = "it is cut short";
      return contents;
    }
    const bool section = Reader(rest, false).Get(0, 4) == SectionHeaderBlock;
    if (offset == 0 && !section) {
      contents.error = "it is not a pcapng file";
      return contents;
    }
    if (section) {
      // The section's byte order: its magic read one way or the other.
      const auto magic = Reader(rest, false).Get(8, 4);
      if (magic == ByteOrderMagic) {
        big_endian = false;
      } else if (Reader(rest, true).Get(8, 4) == ByteOrderMagic) {
        big_endian = true;
      } else {
        contents.error = "a section's byte order is not one pcapng knows";
        return contents;
      }
      interfaces.clear();
    }
    const Reader reader(rest, big_endian);
    const auto type = *reader.Get(0, 4);
    const auto length = static_cast<std::size_t>(*reader.Get(4, 4));
    if (length < BlockFrame || length % 4 != 0 || length > rest.size()) {
      contents.error = length > rest.size() ? "it is cut short" : "a block's length is damaged";
      return contents;
    }
    if (reader.Get(length - 4, 4) != length) {
      contents.error = "a block's length is damaged";
      return contents;
    }
    const std::span<const std::uint8_t> body = rest.subspan(8, length - BlockFrame);
    const Reader body_reader(body, big_endian);
    if (type == InterfaceBlock) {
      const auto link_type = body_reader.Get(0, 2);
      if (!link_type) {
        contents.error = "an interface's description is damaged";
        return contents;
      }
      interfaces.push_back(static_cast<std::uint16_t>(*link_type));
    } else if (type == EnhancedPacketBlock) {
      const auto interface = body_reader.Get(0, 4);
      const auto captured = body_reader.Get(12, 4);
      if (body.size() < 20 || !interface || !captured || *captured > body.size() - 20 ||
          *interface >= interfaces.size()) {
        contents.error = "a packet is damaged";
        return contents;
      }
      const auto size = static_cast<std::size_t>(*captured);
      PcapngPacket packet;
      packet.link_type = interfaces[static_cast<std::size_t>(*interface)];
      packet.big_endian = big_endian;
      packet.data.assign(body.begin() + 20, body.begin() + 20 + static_cast<std::ptrdiff_t>(size));
      packet.comment = CommentOption(body, 20 + (size + 3) / 4 * 4, big_endian);
      contents.packets.push_back(std::move(packet));
    }
    offset += length;
  }
  if (offset == 0)
    contents.error = "it is empty";
  return contents;
}

}  // namespace orvane
