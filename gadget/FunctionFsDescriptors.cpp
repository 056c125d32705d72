#include "gadget/FunctionFsDescriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include <string_view>

#include "link/Codes.h"

namespace orvane {

namespace {

constexpr std::string_view kInterfaceName = "Orvane programmer (emulated)";

// FunctionFS reads every field little-endian, whatever the machine.
class Blob {
 public:
  Blob& U8(unsigned value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return *this;
  }
  Blob& U16(unsigned value) { return U8(value & 0xFF).U8(value >> 8 & 0xFF); }
  Blob& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  Blob& Text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return U8(0);
  }
  // Writes the whole length into the U32 at offset 4, where both blocks keep it.
  std::vector<std::uint8_t> Finished() {
    const auto length = static_cast<std::uint32_t>(bytes_.size());
    for (std::size_t i = 0; i < 4; ++i)
      bytes_[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

void Endpoint(Blob& blob, std::uint8_t address) {
  blob.U8(USB_DT_ENDPOINT_SIZE)
      .U8(USB_DT_ENDPOINT)
      .U8(address)
      .U8(USB_ENDPOINT_XFER_BULK)
      .U16(PacketSize)
      .U8(0);  // bInterval: none for bulk
}

}  // namespace

std::vector<std::uint8_t> FunctionFsDescriptors(InterfaceLayout layout) {
  const unsigned endpoints = layout.has_bulk_out ? 2 : 1;
  Blob blob;
  blob.U32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2).U32(0).U32(FUNCTIONFS_HAS_FS_DESC);
  blob.U32(1 + endpoints);  // full-speed descriptors: the interface and its endpoints
  blob.U8(USB_DT_INTERFACE_SIZE)
      .U8(USB_DT_INTERFACE)
      .U8(0)  // bInterfaceNumber: FunctionFS numbers it in the configuration
      .U8(0)  // bAlternateSetting
      .U8(endpoints)
      .U8(USB_CLASS_VENDOR_SPEC)
      .U8(0)
      .U8(0)
      .U8(1);  // iInterface: the first string
  Endpoint(blob, GadgetBulkIn);
  if (layout.has_bulk_out)
    Endpoint(blob, GadgetBulkOut);
  return blob.Finished();
}

std::vector<std::uint8_t> FunctionFsStrings() {
  Blob blob;
  blob.U32(FUNCTIONFS_STRINGS_MAGIC).U32(0).U32(1).U32(1);  // one string in one language
  blob.U16(0x0409).Text(kInterfaceName);
  return blob.Finished();
}

}  // namespace orvane
