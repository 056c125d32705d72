#include "link/win/WinHandle.h"

namespace orvane {

std::string SystemErrorText(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message(text ? text : "", length);
  LocalFree(text);
  // The system's texts end in a line break.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty())
    message = "System error";
  return message + " (error " + std::to_string(error) + ")";
}

TransferStatus TransferStatusOf(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_NO_DATA:
    case ERROR_BAD_COMMAND:  // how WinUSB answers for a device that was pulled out
      return TransferStatus::NoDevice;
    case ERROR_SEM_TIMEOUT:  // how WinUSB answers when a pipe's time limit has passed
      return TransferStatus::Timeout;
    default:
      return TransferStatus::Failed;
  }
}

}  // namespace orvane
