#include "capture/Exchanges.h"

#include <algorithm>
#include <map>
#include <optional>

#include "capture/Pcapng.h"
#include "capture/Usbmon.h"

namespace orvane {

namespace {

constexpr std::uint8_t BulkTransfer = 3;

struct Event {
  UsbmonRecord record;
  std::span<const std::uint8_t> data;  // what the record carries after its header
};

std::optional<Event> UsbmonEvent(const PcapngPacket& packet) {
  std::size_t header_size = 0;
  if (packet.link_type == LinkTypeUsbmon)
    header_size = UsbmonHeaderSize;
  else if (packet.link_type == LinkTypeUsbmonShort)
    header_size = UsbmonShortHeaderSize;
  else
    return std::nullopt;
  const auto record = DecodeUsbmonHeader(packet.data, header_size, packet.big_endian);
  if (!record)
    return std::nullopt;
  const std::span<const std::uint8_t> after = std::span(packet.data).subspan(header_size);
  return Event{*record, after.first(std::min<std::size_t>(after.size(), record->captured))};
}

bool IsProgrammerTransfer(const UsbmonRecord& record) {
  return record.xfer_type == BulkTransfer &&
         (record.endpoint == WriteEndpoint || record.endpoint == ReadEndpoint);
}

}  // namespace

CaptureExchanges ExchangesFromCapture(std::span<const std::uint8_t> file) {
  CaptureExchanges result;
  const PcapngContents contents = ParsePcapng(file);
  // A capture cut short (the disk filled, the program was killed) still holds what came
  // before: only a file with no packet in it is refused.
  if (!contents.error.empty() && contents.packets.empty()) {
    result.error = contents.error;
    return result;
  }
  std::optional<std::pair<std::uint16_t, std::uint8_t>> device;  // bus, address
  std::map<std::uint64_t, std::size_t> pending;                  // URB id: its exchange
  std::vector<bool> completed;
  for (const PcapngPacket& packet : contents.packets) {
    const std::optional<Event> event = UsbmonEvent(packet);
    if (!event || !IsProgrammerTransfer(event->record))
      continue;
    const UsbmonRecord& record = event->record;
    if (!device)
      device.emplace(record.bus, record.device);
    if (*device != std::pair(record.bus, record.device))
      continue;
    const bool read = record.endpoint == ReadEndpoint;
    if (record.type == 'S' || record.type == 'E') {
      Exchange exchange;
      exchange.read = read;
      exchange.length = record.length;
      if (!read)
        exchange.data.assign(event->data.begin(), event->data.end());
      pending[record.urb_id] = result.exchanges.size();
      completed.push_back(false);
      result.exchanges.push_back(std::move(exchange));
      if (record.type == 'S')
        continue;
    }
    // A completion, or a submission that failed (which is its own completion).
    const auto found = pending.find(record.urb_id);
    if (found == pending.end())
      continue;  // the capture began while this transfer was under way
    Exchange& exchange = result.exchanges[found->second];
    pending.erase(found);
    if (exchange.read != read)
      continue;
    completed[static_cast<std::size_t>(&exchange - result.exchanges.data())] = true;
    exchange.status =
        TransferStatusOf(record.type == 'E' && record.status == 0 ? -1 : record.status);
    exchange.transferred = std::min<std::size_t>(record.length, exchange.length);
    // Only the bytes the capture kept: its lengths are outside input, and a record saying
    // 4 GiB came must not make 4 GiB here.
    if (read)
      exchange.data.assign(event->data.begin(),
                           event->data.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                     event->data.size(), exchange.transferred)));
    exchange.detail = packet.comment;
  }
  // Past the first transfer that never completed, nothing is known of what the programmer did.
  const auto open = std::find(completed.begin(), completed.end(), false);
  result.exchanges.resize(static_cast<std::size_t>(open - completed.begin()));
  return result;
}

}  // namespace orvane
