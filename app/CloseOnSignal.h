#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a close of the main window: a session ending or a
// `kill` then takes the window's own close path, which lets a running command finish first,
// rather than cutting a write to the cartridge off in the middle. A signal that the window was
// started with ignored (nohup) is left ignored.
#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <vector>

namespace orvane {

class CloseOnSignal final : public QObject {
 public:
  // Calls `close` on the event loop whenever one of the signals arrives. One per process: the
  // signal handler writes to the pipe of the one installed.
  explicit CloseOnSignal(std::function<void()> close);
  ~CloseOnSignal() override;
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  void OnSignalled();

  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void()> close_;
  std::vector<int> handled_;  // the signals whose handler is ours
};

}  // namespace orvane
