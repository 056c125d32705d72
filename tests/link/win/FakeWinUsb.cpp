#include "tests/link/win/FakeWinUsb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

namespace orvane::testing {

std::string PipeText(UCHAR pipe) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02X", pipe);
  return text;
}

FakeWinUsb::FakeWinUsb() {
  active_ = this;
}
FakeWinUsb::~FakeWinUsb() {
  active_ = nullptr;
}

WinUsbCalls FakeWinUsb::Calls() {
  return {&CreateFile, &Close,     &Initialize, &Free,      &QuerySettings,      &QueryPipe,
          &SetPolicy,  &WritePipe, &ReadPipe,   &AbortPipe, &GetOverlappedResult};
}

bool FakeWinUsb::Fails(Step step) {
  if (failing_step != step)
    return false;
  SetLastError(failing_error);
  return true;
}

bool FakeWinUsb::LiveInterface(WINUSB_INTERFACE_HANDLE usb) {
  if (open_interfaces.count(usb) != 0)
    return true;
  ++foreign_handles;
  return false;
}

bool FakeWinUsb::Begin(const char* verb, WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, UCHAR expected,
                       ULONG length, PULONG moved, LPOVERLAPPED overlapped, ULONG& allowed) {
  events.push_back(verb + (" " + PipeText(pipe)) + " " + std::to_string(length));
  overlapped_given = overlapped_given || overlapped != nullptr;
  *moved = 0;
  allowed = length;
  if (!LiveInterface(usb) || pipe != expected) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!fault || fault->transfer != transfers_++)
    return true;
  if (fault->half) {
    allowed = length / 2;
    return true;
  }
  SetLastError(fault->error);
  return false;
}

HANDLE WINAPI FakeWinUsb::CreateFile(LPCSTR path, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD flags,
                                     HANDLE template_file) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("create");
  fake.creates.push_back(
      {path, access, share, security != nullptr, creation, flags, template_file != nullptr});
  if (fake.Fails(Step::Create))
    return INVALID_HANDLE_VALUE;
  const auto file = reinterpret_cast<HANDLE>(fake.next_handle_++);
  fake.open_files.insert(file);
  return file;
}

BOOL WINAPI FakeWinUsb::Close(HANDLE file) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("close");
  if (fake.open_files.erase(file) == 0) {
    ++fake.foreign_handles;
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FakeWinUsb::Initialize(HANDLE file, PWINUSB_INTERFACE_HANDLE usb) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("initialize");
  if (!fake.LiveFile(file)) {
    ++fake.foreign_handles;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (fake.Fails(Step::Initialize))
    return FALSE;
  *usb = reinterpret_cast<WINUSB_INTERFACE_HANDLE>(fake.next_handle_++);
  fake.open_interfaces.insert(*usb);
  return TRUE;
}

BOOL WINAPI FakeWinUsb::Free(WINUSB_INTERFACE_HANDLE usb) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("free");
  if (!fake.LiveInterface(usb))
    return FALSE;
  fake.open_interfaces.erase(usb);
  return TRUE;
}

BOOL WINAPI FakeWinUsb::QuerySettings(WINUSB_INTERFACE_HANDLE usb, UCHAR alternate,
                                      PUSB_INTERFACE_DESCRIPTOR descriptor) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("settings " + std::to_string(alternate));
  if (!fake.LiveInterface(usb) || fake.Fails(Step::Settings))
    return FALSE;
  *descriptor = {};
  descriptor->bLength = sizeof(*descriptor);
  descriptor->bDescriptorType = USB_INTERFACE_DESCRIPTOR_TYPE;
  descriptor->bNumEndpoints = static_cast<UCHAR>(fake.pipes.size());
  descriptor->bInterfaceClass = 0xFF;
  return TRUE;
}

BOOL WINAPI FakeWinUsb::QueryPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR alternate, UCHAR index,
                                  PWINUSB_PIPE_INFORMATION pipe) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("pipe " + std::to_string(alternate) + " " + std::to_string(index));
  if (!fake.LiveInterface(usb) || fake.Fails(Step::Pipe))
    return FALSE;
  if (index >= fake.pipes.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  *pipe = fake.pipes[index];
  return TRUE;
}

BOOL WINAPI FakeWinUsb::SetPolicy(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, ULONG type, ULONG length,
                                  PVOID value) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("policy " + PipeText(pipe));
  if (!fake.LiveInterface(usb) || fake.Fails(Step::Policy))
    return FALSE;
  ULONG number = 0;
  if (length == sizeof(number))
    std::memcpy(&number, value, sizeof(number));
  fake.policies.push_back({pipe, type, length, number});
  return TRUE;
}

BOOL WINAPI FakeWinUsb::WritePipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, PUCHAR buffer,
                                  ULONG length, PULONG moved, LPOVERLAPPED overlapped) {
  FakeWinUsb& fake = *active_;
  ULONG allowed = 0;
  if (!fake.Begin("write", usb, pipe, WinUsbOutPipe, length, moved, overlapped, allowed))
    return fake.End(overlapped, pipe, FALSE, 0);
  fake.model.Receive(std::span(buffer, allowed));
  *moved = allowed;
  return fake.End(overlapped, pipe, TRUE, allowed);
}

BOOL WINAPI FakeWinUsb::ReadPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe, PUCHAR buffer,
                                 ULONG length, PULONG moved, LPOVERLAPPED overlapped) {
  FakeWinUsb& fake = *active_;
  ULONG allowed = 0;
  if (!fake.Begin("read", usb, pipe, WinUsbInPipe, length, moved, overlapped, allowed))
    return fake.End(overlapped, pipe, FALSE, 0);
  if (fake.model.pending() == 0) {
    SetLastError(ERROR_SEM_TIMEOUT);  // the device has nothing to send: the time limit passes
    return fake.End(overlapped, pipe, FALSE, 0);
  }
  // Fewer bytes waiting than allowed: the device's short packet ends the read early.
  const std::size_t waiting = fake.model.Transmit(std::span(buffer, allowed));
  *moved = static_cast<ULONG>(std::min<std::size_t>(waiting, allowed));
  return fake.End(overlapped, pipe, TRUE, *moved);
}

BOOL WINAPI FakeWinUsb::AbortPipe(WINUSB_INTERFACE_HANDLE usb, UCHAR pipe) {
  FakeWinUsb& fake = *active_;
  fake.events.push_back("abort " + PipeText(pipe));
  for (auto& [overlapped, request] : fake.outstanding) {
    if (request.pipe == pipe && request.error == 0)
      request = {pipe, 0, ERROR_OPERATION_ABORTED};
  }
  return fake.LiveInterface(usb);
}

BOOL FakeWinUsb::End(LPOVERLAPPED overlapped, UCHAR pipe, BOOL ok, ULONG moved) {
  if (overlapped == nullptr)
    return ok;
  // A request the system takes is pending at first, whatever happens to it then.
  outstanding[overlapped] = {pipe, moved, ok ? 0 : GetLastError()};
  most_outstanding = std::max(most_outstanding, outstanding.size());
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

BOOL WINAPI FakeWinUsb::GetOverlappedResult(WINUSB_INTERFACE_HANDLE usb, LPOVERLAPPED overlapped,
                                            LPDWORD moved, BOOL wait) {
  FakeWinUsb& fake = *active_;
  const auto found = fake.outstanding.find(overlapped);
  if (!fake.LiveInterface(usb) || found == fake.outstanding.end() || !wait) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Outstanding request = found->second;
  fake.outstanding.erase(found);
  *moved = request.moved;
  if (request.error != 0) {
    SetLastError(request.error);
    return FALSE;
  }
  return TRUE;
}

}  // namespace orvane::testing
