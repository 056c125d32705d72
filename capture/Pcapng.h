#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace orvane {

// A pcapng file of one section and one interface carrying usbmon records, written packet by
// packet so that what was written before a failure (a full disk) stays readable.
class PcapngWriter {
 public:
  // Creates (or empties) the file and writes its section and interface headers; error() says
  // why when it could not.
  explicit PcapngWriter(const std::string& path);

  // Appends one packet stamped with a calendar time; `comment`, when any, is kept with it
  // (Wireshark shows it as the packet's comment). False, with error() set, once a write failed;
  // nothing more is written after.
  bool Append(std::chrono::microseconds time, std::span<const std::uint8_t> header,
              std::span<const std::uint8_t> data, const std::string& comment);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Put(const std::vector<std::uint8_t>& block);

  OutputFile file_;
  std::string error_;
};

// One packet of a pcapng file, with the link type of its interface.
struct PcapngPacket {
  std::uint16_t link_type = 0;
  bool big_endian = false;  // the byte order of its section
  std::vector<std::uint8_t> data;
  std::string comment;
};

struct PcapngContents {
  std::vector<PcapngPacket> packets;
  std::string error;  // empty when the whole file was understood
};

// The packets of a pcapng file from anywhere: every length is checked against what is there,
// blocks of kinds it does not know are skipped, and a file that is not pcapng, or is cut short
// or damaged, says so (with the packets before the damage).
PcapngContents ParsePcapng(std::span<const std::uint8_t> bytes);

}  // namespace orvane
