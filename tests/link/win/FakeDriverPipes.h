#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/Cartridge.h"
#include "emulator/ProgrammerModel.h"
#include "platform/Clock.h"

namespace orvane::testing {

// Named pipes in the place of the vendor driver's: the host reads base()\PIPE00 and writes
// base()\PIPE01, and an emulated programmer answers behind them. The pipes are message pipes,
// so each host write arrives as one transfer; each answer is one write, flushed before the
// next, so each host read returns one answer. Serves one connection of the host.
class FakeDriverPipes {
 public:
  enum class Answers {
    Whole,   // as the programmer gives them
    Half,    // each cut to half its length: a short transfer
    None,    // never: the host waits in vain
    Hangup,  // the pipes are closed at the first command: the device is gone
  };

  explicit FakeDriverPipes(std::shared_ptr<Cartridge> cartridge = std::make_shared<Cartridge>(),
                           Answers answers = Answers::Whole);
  ~FakeDriverPipes();

  const std::string& base() const { return base_; }
  // Ends the connection's service once the host has closed its end, keeping all it sent.
  void WaitUntilHostCloses();
  // The length of every host write so far, in order.
  std::vector<std::size_t> WriteLengths();
  // The length of every answer, in order; the last may be missing until the host has closed.
  std::vector<std::size_t> AnswerLengths();
  Cartridge& cartridge() { return *cartridge_; }

 private:
  void Serve();

  std::string base_;
  std::shared_ptr<Cartridge> cartridge_;
  Answers answers_;
  VirtualClock clock_;  // the server's own: nothing here waits on it
  ProgrammerModel model_;
  HANDLE read_pipe_;   // the server end of PIPE00: answers go out here
  HANDLE write_pipe_;  // the server end of PIPE01: the host's writes arrive here
  std::mutex mutex_;
  std::vector<std::size_t> write_lengths_;
  std::vector<std::size_t> answer_lengths_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A pipe name base of its own for each fake:
// "\\.\pipe\usb#vid_03eb&pid_0004#orvane-test-<pid>-<n>".
std::string UniquePipeBase();

}  // namespace orvane::testing
