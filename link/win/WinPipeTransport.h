#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "link/Transport.h"
#include "link/win/DeviceInterfaces.h"
#include "link/win/IoWatchdog.h"
#include "link/win/WinHandle.h"

namespace orvane {

// Looked for, case-sensitively, in each device interface path.
inline constexpr char ProgrammerMatch[] = "vid_03eb&pid_0004";
// The device path tried when the enumeration finds no programmer.
inline constexpr char FallbackPath[] =
    "\\\\?\\usb#vid_03eb&pid_0004#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// FoundPath and the pipe paths built from it are buffers of this many characters, the
// terminator included: a longer path is refused, never cut.
inline constexpr std::size_t PathBufferSize = 256;

// The programmer as its Windows driver offers it: two pipes below the device interface path,
// "\PIPE00" only read and "\PIPE01" only written, each transfer one blocking ReadFile or
// WriteFile of the whole length.
class WinPipeTransport final : public Transport {
 public:
  // How a pipe is opened: the system's CreateFileA, or a test's that watches the calls.
  using OpenFileCall = decltype(&CreateFileA);

  explicit WinPipeTransport(std::unique_ptr<DeviceInterfaces> interfaces,
                            std::string fallback_path = FallbackPath,
                            std::chrono::milliseconds time_limit = TransferTimeLimit,
                            OpenFileCall open_file = &CreateFileA);

  // Selects the path (FoundPath, else the fallback), closes both pipes and opens them anew.
  OpenResult Open() override;
  TransferResult Write(std::span<const std::uint8_t> bytes) override;
  TransferResult Read(std::span<std::uint8_t> bytes) override;

  // True when a matching path was found and copied into FoundPath (its device's driver
  // service into FoundService).
  bool FindProgrammer();
  // After FindProgrammer: selects FoundPath when it found one, else the fallback path, closes
  // both pipes and opens them anew.
  OpenResult OpenPipes(bool found);
  // Closes both pipes, as when the programmer is reached another way.
  void Close();
  // Whether the device interface the last FindProgrammer found is still enumerated; true when
  // it found none (the fallback path cannot be looked for).
  bool FoundPathListed();
  // Opens ProgrammerPath followed by `suffix`; the invalid handle on failure.
  WinHandle OpenPipe(std::string_view suffix);

  std::array<char, PathBufferSize> FoundPath{};
  std::string FoundService;
  const char* ProgrammerPath = nullptr;  // FoundPath or the fallback path
  WinHandle InPipe;
  WinHandle OutPipe;

 private:
  // One blocking call on `pipe` under the time limit; `io` reports the bytes it moved.
  TransferResult Transfer(const WinHandle& pipe, const std::function<BOOL(DWORD* moved)>& io);

  std::unique_ptr<DeviceInterfaces> interfaces_;
  std::string fallback_path_;
  OpenFileCall open_file_;
  std::string refused_;  // why the last open could not use what it found, for the log
  bool found_ = false;   // the last FindProgrammer's answer
  IoWatchdog watchdog_;
};

}  // namespace orvane
