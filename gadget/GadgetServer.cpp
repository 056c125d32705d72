#include "gadget/GadgetServer.h"

#include <algorithm>
#include <array>

#include "link/Codes.h"

namespace orvane {

bool GadgetServer::Stopped(ServeEnd& end) const {
  if (!programmer_.present()) {
    end = ServeEnd::Unplugged;
    return true;
  }
  if (programmer_.silent()) {
    end = ServeEnd::Silent;
    return true;
  }
  return false;
}

ServeEnd GadgetServer::Serve() {
  std::array<std::uint8_t, BlockSize> buffer{};
  ServeEnd end = ServeEnd::EndpointFailed;
  while (!Stopped(end)) {
    // FunctionFS queues one request of the asked length, completed when full or by a short
    // packet: a payload is asked for with its exact length, a command with one packet's room.
    const std::size_t awaited = programmer_.model().awaited();
    const std::size_t ask = awaited > 0 ? std::min(awaited, buffer.size()) : PacketSize;
    const long got = endpoints_.ReadOut(std::span(buffer).first(ask));
    if (got < 0)
      return ServeEnd::EndpointFailed;
    const auto taken =
        programmer_.TakeFromHost(std::span(buffer).first(static_cast<std::size_t>(got)));
    switch (taken.wire) {
      case EmulatedProgrammer::Wire::Gone:
        return ServeEnd::Unplugged;
      case EmulatedProgrammer::Wire::Silent:
        return ServeEnd::Silent;
      case EmulatedProgrammer::Wire::Failed:
        log_ << "orvane-gadget: " << taken.detail << "\n";
        endpoints_.HaltOut();
        continue;
      case EmulatedProgrammer::Wire::Moved:
        break;
    }
    if (!SendAnswers(end))
      return end;
  }
  return end;
}

bool GadgetServer::SendAnswers(ServeEnd& end) {
  std::array<std::uint8_t, BlockSize> answer{};
  while (programmer_.model().pending() > 0) {
    if (Stopped(end))
      return false;
    const std::size_t asked = std::min(programmer_.model().pending(), answer.size());
    const auto given = programmer_.GiveToHost(std::span(answer).first(asked));
    if (given.wire == EmulatedProgrammer::Wire::Gone) {
      end = ServeEnd::Unplugged;
      return false;
    }
    if (given.wire == EmulatedProgrammer::Wire::Silent) {
      end = ServeEnd::Silent;
      return false;
    }
    const auto bytes = std::span(answer).first(given.bytes);
    // An answer cut short at a packet boundary ends with a zero-length packet, or the host
    // would wait for the rest.
    const bool cut_at_packet = given.bytes < asked && given.bytes % PacketSize == 0;
    if (!endpoints_.WriteIn(bytes) || (cut_at_packet && !endpoints_.WriteIn({}))) {
      end = ServeEnd::EndpointFailed;
      return false;
    }
  }
  return true;
}

}  // namespace orvane
