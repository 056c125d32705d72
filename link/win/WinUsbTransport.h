#pragma once

#include <windows.h>
// windows.h first: winusb.h needs its types.
#include <winusb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "link/Transport.h"

namespace orvane {

// The programmer's two bulk endpoints: the read channel and the write channel.
inline constexpr UCHAR WinUsbInPipe = 0x81;
inline constexpr UCHAR WinUsbOutPipe = 0x02;

// The calls the WinUSB backend makes: the system's, or a test's in their place (Wine's
// WinUsb_Initialize ends the process, so no test can reach the system's).
struct WinUsbCalls {
  decltype(&CreateFileA) create_file = &CreateFileA;
  decltype(&CloseHandle) close_handle = &CloseHandle;
  decltype(&WinUsb_Initialize) initialize = &WinUsb_Initialize;
  decltype(&WinUsb_Free) free = &WinUsb_Free;
  decltype(&WinUsb_QueryInterfaceSettings) query_interface_settings =
      &WinUsb_QueryInterfaceSettings;
  decltype(&WinUsb_QueryPipe) query_pipe = &WinUsb_QueryPipe;
  decltype(&WinUsb_SetPipePolicy) set_pipe_policy = &WinUsb_SetPipePolicy;
  decltype(&WinUsb_WritePipe) write_pipe = &WinUsb_WritePipe;
  decltype(&WinUsb_ReadPipe) read_pipe = &WinUsb_ReadPipe;
  decltype(&WinUsb_AbortPipe) abort_pipe = &WinUsb_AbortPipe;
  decltype(&WinUsb_GetOverlappedResult) get_overlapped_result = &WinUsb_GetOverlappedResult;
};

// An opened device and its first interface: WinUsb_Free and the handle closed, in that order,
// when it goes.
class WinUsbDevice {
 public:
  WinUsbDevice() = default;
  WinUsbDevice(const WinUsbCalls& calls, HANDLE file) : calls_(&calls), file_(file) {}
  WinUsbDevice(WinUsbDevice&& other) noexcept { *this = std::move(other); }
  WinUsbDevice& operator=(WinUsbDevice&& other) noexcept;
  WinUsbDevice(const WinUsbDevice&) = delete;
  WinUsbDevice& operator=(const WinUsbDevice&) = delete;
  ~WinUsbDevice() { Close(); }

  // WinUsb_Initialize on the file; false (with the system's error set) when it fails.
  bool Initialize();
  void Close();
  bool open() const { return usb_ != nullptr; }
  HANDLE file() const { return file_; }
  WINUSB_INTERFACE_HANDLE usb() const { return usb_; }

 private:
  const WinUsbCalls* calls_ = nullptr;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  WINUSB_INTERFACE_HANDLE usb_ = nullptr;
};

// The programmer bound to Microsoft's generic WinUSB driver: its device path opened for
// overlapped I/O (WinUSB requires it), the bulk pipes 0x81 (read) and 0x02 (written) found on
// its first interface, each with the transfer time limit as its PIPE_TRANSFER_TIMEOUT. Each
// transfer is one synchronous WinUsb_ReadPipe or WinUsb_WritePipe of the whole length; a short
// or failed one aborts the pipe, so that nothing of it is left queued.
class WinUsbTransport {
 public:
  explicit WinUsbTransport(std::chrono::milliseconds time_limit = TransferTimeLimit,
                           WinUsbCalls calls = {});
  WinUsbTransport(const WinUsbTransport&) = delete;  // its device points at its calls
  WinUsbTransport& operator=(const WinUsbTransport&) = delete;

  // Closes what was open, then opens the device at `path` and checks its pipes.
  OpenResult Open(const std::string& path);
  void Close() { device_.Close(); }
  bool open() const { return device_.open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes);
  TransferResult Read(std::span<std::uint8_t> bytes);
  // Overlapped requests on both pipes, each exchange's write and read started at once; null
  // while nothing is open. Lives no longer than the next Open or Close.
  std::unique_ptr<TransferQueue> StartQueue(std::size_t depth);

 private:
  // Why the device's first interface cannot serve, or empty when it has both pipes.
  std::string CheckPipes(const WinUsbDevice& device) const;
  TransferResult Finish(UCHAR pipe, BOOL ok, ULONG moved, std::size_t length);

  std::chrono::milliseconds time_limit_;
  WinUsbCalls calls_;
  WinUsbDevice device_;
};

}  // namespace orvane
