#include <deque>
#include <memory>

#include "link/win/WinHandle.h"
#include "link/win/WinUsbTransport.h"

namespace orvane {

namespace {

// One overlapped request on a pipe: its event, and how it was started.
struct Request {
  OVERLAPPED overlapped{};
  WinHandle event{};  // empty (INVALID_HANDLE_VALUE) until made
  bool started = false;
  DWORD error = 0;  // of a request the system refused at once
  UCHAR pipe = 0;
  std::size_t length = 0;

  Request() {
    // Manual reset, not signalled: what GetOverlappedResult waits on.
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    overlapped.hEvent = made;
    event = WinHandle(made == nullptr ? INVALID_HANDLE_VALUE : made);
  }
};

// Exchanges as overlapped WinUsb_WritePipe and WinUsb_ReadPipe requests; WinUSB keeps each
// pipe's requests in order, so the wire sees the commands and answers as submitted.
class WinUsbQueue final : public TransferQueue {
 public:
  WinUsbQueue(const WinUsbCalls& calls, WINUSB_INTERFACE_HANDLE usb) : calls_(calls), usb_(usb) {}
  ~WinUsbQueue() override { Drain(); }
  WinUsbQueue(const WinUsbQueue&) = delete;
  WinUsbQueue& operator=(const WinUsbQueue&) = delete;

  void Submit(std::span<const std::uint8_t> command, std::span<std::uint8_t> answer) override {
    auto& exchange = *pending_.emplace_back(std::make_unique<Exchange>());
    // WinUsb_WritePipe only reads the buffer, whatever its parameter's type says.
    Start(exchange.command, WinUsbOutPipe, const_cast<std::uint8_t*>(command.data()),
          command.size());
    // An answer behind a refused command would wait for bytes never asked.
    if (exchange.command.started)
      Start(exchange.answer, WinUsbInPipe, answer.data(), answer.size());
  }

  ExchangeResult Reap() override {
    const std::unique_ptr<Exchange> exchange = std::move(pending_.front());
    pending_.pop_front();
    ExchangeResult result{Finish(exchange->command), Finish(exchange->answer)};
    // The answer of a command that failed is not its answer.
    if (result.command.status != TransferStatus::Ok)
      result.answer = {result.command.status, 0, {}};
    return result;
  }

  void Drain() override {
    if (pending_.empty())
      return;
    // Aborting a pipe cancels every request on it; each still completes, and only then may its
    // OVERLAPPED go.
    for (const UCHAR pipe : {WinUsbInPipe, WinUsbOutPipe})
      calls_.abort_pipe(usb_, pipe);
    for (auto& exchange : pending_) {
      Finish(exchange->command);
      Finish(exchange->answer);
    }
    pending_.clear();
  }

  std::size_t pending() const override { return pending_.size(); }

 private:
  struct Exchange {
    Request command;
    Request answer;
  };

  void Start(Request& request, UCHAR pipe, std::uint8_t* data, std::size_t length) {
    request.pipe = pipe;
    request.length = length;
    if (!request.event.valid()) {
      request.error = GetLastError();
      return;
    }
    ULONG moved = 0;
    const auto call = pipe == WinUsbOutPipe ? calls_.write_pipe : calls_.read_pipe;
    if (call(usb_, pipe, data, static_cast<ULONG>(length), &moved, &request.overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
      request.started = true;
    } else {
      request.error = GetLastError();
    }
  }

  // Waits for a started request and says how it ended; a failed or short one aborts its pipe,
  // so that nothing of it is left queued. A request already finished answers as it did.
  TransferResult Finish(Request& request) {
    if (request.started) {
      request.started = false;
      ULONG moved = 0;
      if (calls_.get_overlapped_result(usb_, &request.overlapped, &moved, TRUE)) {
        // Short: the link tells it from the count.
        if (moved != request.length)
          calls_.abort_pipe(usb_, request.pipe);
        return {TransferStatus::Ok, moved, {}};
      }
      request.error = GetLastError();
      calls_.abort_pipe(usb_, request.pipe);
    }
    if (request.error == 0)
      return {TransferStatus::Ok, 0, {}};
    const TransferStatus status = TransferStatusOf(request.error);
    return {status, 0,
            status == TransferStatus::Timeout ? std::string() : SystemErrorText(request.error)};
  }

  const WinUsbCalls& calls_;
  WINUSB_INTERFACE_HANDLE usb_;
  std::deque<std::unique_ptr<Exchange>> pending_;
};

}  // namespace

std::unique_ptr<TransferQueue> WinUsbTransport::StartQueue(std::size_t) {
  if (!device_.open())
    return nullptr;
  return std::make_unique<WinUsbQueue>(calls_, device_.usb());
}

}  // namespace orvane
