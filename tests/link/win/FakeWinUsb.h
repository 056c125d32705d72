#pragma once

#include <windows.h>
// windows.h first: winusb.h needs its types.
#include <winusb.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/Cartridge.h"
#include "emulator/ProgrammerModel.h"
#include "link/win/WinUsbTransport.h"
#include "platform/Clock.h"

namespace orvane::testing {

// Stands in for WinUSB and the device behind it: an emulated programmer takes what is written
// to the bulk OUT pipe and answers on the bulk IN pipe. Every call is recorded. One at a time.
class FakeWinUsb {
 public:
  FakeWinUsb();
  ~FakeWinUsb();
  FakeWinUsb(const FakeWinUsb&) = delete;
  FakeWinUsb& operator=(const FakeWinUsb&) = delete;

  // The calls to give the transport.
  static WinUsbCalls Calls();

  // The device's first interface.
  std::vector<WINUSB_PIPE_INFORMATION> pipes = {{UsbdPipeTypeBulk, WinUsbInPipe, 64, 0},
                                                {UsbdPipeTypeBulk, WinUsbOutPipe, 64, 0}};
  // The call that fails, with the system's error it sets.
  enum class Step { Create, Initialize, Settings, Pipe, Policy };
  std::optional<Step> failing_step;
  DWORD failing_error = ERROR_GEN_FAILURE;
  // One transfer (counted from 0 over writes and reads) that goes wrong: it moves half its
  // length and succeeds, or moves nothing and fails with `error`.
  struct Fault {
    std::size_t transfer;
    bool half;
    DWORD error;
  };
  std::optional<Fault> fault;

  Cartridge cartridge;
  VirtualClock clock;
  ProgrammerModel model{cartridge, clock};

  // What was called, in order: "create", "initialize", "settings", "pipe <index>",
  // "policy <pipe>", "write <pipe> <length>", "read <pipe> <length>", "abort <pipe>", "free",
  // "close".
  std::vector<std::string> events;
  struct Create {
    std::string path;
    DWORD access, share;
    bool security_given;
    DWORD creation, flags;
    bool template_given;
  };
  std::vector<Create> creates;
  struct Policy {
    UCHAR pipe;
    ULONG type, length, value;
  };
  std::vector<Policy> policies;
  bool overlapped_given = false;  // a transfer was given an OVERLAPPED: it would not block
  int foreign_handles = 0;        // calls on a handle not given out, or given back already
  std::set<HANDLE> open_files;
  std::set<WINUSB_INTERFACE_HANDLE> open_interfaces;
  // Overlapped requests not yet collected with WinUsb_GetOverlappedResult: each is done at once
  // (its pipe call returns ERROR_IO_PENDING) and answers as it went, or as aborted after
  // WinUsb_AbortPipe on its pipe.
  struct Outstanding {
    UCHAR pipe;
    ULONG moved;
    DWORD error;  // 0: it succeeded
  };
  std::map<LPOVERLAPPED, Outstanding> outstanding;
  std::size_t most_outstanding = 0;

 private:
  bool Fails(Step step);
  bool LiveFile(HANDLE file) const { return open_files.count(file) != 0; }
  bool LiveInterface(WINUSB_INTERFACE_HANDLE usb);
  // Records a transfer and applies its fault, if any: false when the call fails (its error
  // set), else `allowed` is how many bytes it moves at most.
  bool Begin(const char* verb, WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, UCHAR expected,
             ULONG length, PULONG moved, LPOVERLAPPED overlapped, ULONG& allowed);

  static HANDLE WINAPI CreateFile(LPCSTR path, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                                  HANDLE template_file);
  static BOOL WINAPI Close(HANDLE file);
  static BOOL WINAPI Initialize(HANDLE file, PWINUSB_INTERFACE_HANDLE usb);
  static BOOL WINAPI Free(WINUSB_INTERFACE_HANDLE usb);
  static BOOL WINAPI QuerySettings(WINUSB_INTERFACE_HANDLE usb, UCHAR alternate,
                                   PUSB_INTERFACE_DESCRIPTOR descriptor);
  static BOOL WINAPI QueryPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR alternate, UCHAR index,
                               PWINUSB_PIPE_INFORMATION pipe);
  static BOOL WINAPI SetPolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG type, ULONG length,
                               PVOID value);
  static BOOL WINAPI WritePipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, PUCHAR buffer, ULONG length,
                               PULONG moved, LPOVERLAPPED overlapped);
  static BOOL WINAPI ReadPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, PUCHAR buffer, ULONG length,
                              PULONG moved, LPOVERLAPPED overlapped);
  static BOOL WINAPI AbortPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe);
  static BOOL WINAPI GetOverlappedResult(WINUSB_INTERFACE_HANDLE usb, LPOVERLAPPED overlapped,
                                         LPDWORD moved, BOOL wait);
  // How a pipe call ends: at once, or kept for GetOverlappedResult when it is overlapped.
  BOOL End(LPOVERLAPPED overlapped, UCHAR pipe, BOOL ok, ULONG moved);

  static inline FakeWinUsb* active_ = nullptr;
  std::uintptr_t next_handle_ = 0x100;
  std::size_t transfers_ = 0;
};

// "0x81": a pipe as the events name it.
std::string PipeText(UCHAR pipe);

}  // namespace orvane::testing
