#include "link/win/WinUsbTransport.h"

#include <cstdio>
#include <utility>

#include "link/win/WinHandle.h"

namespace orvane {

namespace {

std::string PipeName(UCHAR id) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", id);
  return text;
}

const char* PipeTypeName(USBD_PIPE_TYPE type) {
  switch (type) {
    case UsbdPipeTypeControl:
      return "control";
    case UsbdPipeTypeIsochronous:
      return "isochronous";
    case UsbdPipeTypeBulk:
      return "bulk";
    case UsbdPipeTypeInterrupt:
      return "interrupt";
  }
  return "unknown";
}

}  // namespace

WinUsbDevice& WinUsbDevice::operator=(WinUsbDevice&& other) noexcept {
  if (this != &other) {
    Close();
    calls_ = other.calls_;
    file_ = std::exchange(other.file_, INVALID_HANDLE_VALUE);
    usb_ = std::exchange(other.usb_, nullptr);
  }
  return *this;
}

bool WinUsbDevice::Initialize() {
  WINUSB_INTERFACE_HANDLE handle = nullptr;
  if (!calls_->initialize(file_, &handle))
    return false;
  usb_ = handle;
  return true;
}

void WinUsbDevice::Close() {
  if (usb_ != nullptr)
    calls_->free(usb_);
  usb_ = nullptr;
  if (file_ != INVALID_HANDLE_VALUE)
    calls_->close_handle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

WinUsbTransport::WinUsbTransport(std::chrono::milliseconds time_limit, WinUsbCalls calls)
    : time_limit_(time_limit), calls_(calls) {}

std::string WinUsbTransport::CheckPipes(const WinUsbDevice& device) const {
  USB_INTERFACE_DESCRIPTOR descriptor{};
  if (!calls_.query_interface_settings(device.usb(), 0, &descriptor))
    return "cannot read its interface: " + SystemErrorText(GetLastError());
  bool in = false;
  bool out = false;
  std::string present;
  for (UCHAR index = 0; index < descriptor.bNumEndpoints; ++index) {
    WINUSB_PIPE_INFORMATION pipe{};
    if (!calls_.query_pipe(device.usb(), 0, index, &pipe))
      return "cannot read its pipe " + std::to_string(index) + ": " +
             SystemErrorText(GetLastError());
    const bool bulk = pipe.PipeType == UsbdPipeTypeBulk;
    in = in || (bulk && pipe.PipeId == WinUsbInPipe);
    out = out || (bulk && pipe.PipeId == WinUsbOutPipe);
    present += (present.empty() ? "" : ", ") + std::string(PipeTypeName(pipe.PipeType)) + " " +
               PipeName(pipe.PipeId);
  }
  if (in && out)
    return {};
  std::string missing;
  if (!in)
    missing = "no bulk IN pipe " + PipeName(WinUsbInPipe);
  if (!out)
    missing += (missing.empty() ? "" : " and ") + std::string("no bulk OUT pipe ") +
               PipeName(WinUsbOutPipe);
  return "it has " + missing + " (its pipes: " + (present.empty() ? "none" : present) + ")";
}

OpenResult WinUsbTransport::Open(const std::string& path) {
  device_.Close();  // WinUSB serves one handle at a time: the old one goes first
  const auto refused = [&](const std::string& why) {
    return OpenResult{false, false, "cannot use the WinUSB device " + path + ": " + why};
  };
  // Read and write access, shared for both, only an existing object, overlapped I/O.
  WinUsbDevice device(calls_,
                      calls_.create_file(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  if (device.file() == INVALID_HANDLE_VALUE)
    return refused(SystemErrorText(GetLastError()));
  if (!device.Initialize())
    return refused("WinUsb_Initialize: " + SystemErrorText(GetLastError()));
  if (const std::string why = CheckPipes(device); !why.empty())
    return refused(why);
  ULONG limit = static_cast<ULONG>(time_limit_.count());
  for (const UCHAR pipe : {WinUsbInPipe, WinUsbOutPipe}) {
    if (!calls_.set_pipe_policy(device.usb(), pipe, PIPE_TRANSFER_TIMEOUT, sizeof(limit), &limit))
      return refused("cannot set the time limit of pipe " + PipeName(pipe) + ": " +
                     SystemErrorText(GetLastError()));
  }
  device_ = std::move(device);
  return {true, true, {}};
}

TransferResult WinUsbTransport::Finish(UCHAR pipe, BOOL ok, ULONG moved, std::size_t length) {
  const DWORD error = ok ? 0 : GetLastError();
  if (ok && moved == length)
    return {TransferStatus::Ok, moved, {}};
  calls_.abort_pipe(device_.usb(), pipe);
  if (ok)
    return {TransferStatus::Ok, moved, {}};  // short: the link tells it from the count
  const TransferStatus status = TransferStatusOf(error);
  return {status, moved,
          status == TransferStatus::Timeout ? std::string() : SystemErrorText(error)};
}

TransferResult WinUsbTransport::Write(std::span<const std::uint8_t> bytes) {
  if (!device_.open())
    return {TransferStatus::NotOpen, 0, {}};
  ULONG moved = 0;
  // WinUsb_WritePipe only reads the buffer, whatever its parameter's type says.
  const BOOL ok =
      calls_.write_pipe(device_.usb(), WinUsbOutPipe, const_cast<std::uint8_t*>(bytes.data()),
                        static_cast<ULONG>(bytes.size()), &moved, nullptr);
  return Finish(WinUsbOutPipe, ok, moved, bytes.size());
}

TransferResult WinUsbTransport::Read(std::span<std::uint8_t> bytes) {
  if (!device_.open())
    return {TransferStatus::NotOpen, 0, {}};
  ULONG moved = 0;
  const BOOL ok = calls_.read_pipe(device_.usb(), WinUsbInPipe, bytes.data(),
                                   static_cast<ULONG>(bytes.size()), &moved, nullptr);
  return Finish(WinUsbInPipe, ok, moved, bytes.size());
}

}  // namespace orvane
