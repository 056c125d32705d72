#include "app/CloseOnSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace orvane {
namespace {

constexpr std::array kCloseSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the installed instance's pipe; a signal handler may only touch this.
volatile std::sig_atomic_t signal_pipe = -1;

extern "C" void OnCloseSignal(int) {
  const int saved_errno = errno;
  const char byte = 1;
  // A full pipe already holds a close request; the byte may be dropped.
  [[maybe_unused]] const auto written = ::write(signal_pipe, &byte, 1);
  errno = saved_errno;
}

}  // namespace

CloseOnSignal::CloseOnSignal(std::function<void()> close) : close_(std::move(close)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("cannot create the pipe for the close signals");
  signal_pipe = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &CloseOnSignal::OnSignalled);

  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kCloseSignals) {
    // A signal ignored from the start stays ignored: `nohup orvane` keeps the window through a
    // hang-up, and a script's background job is not closed by the Ctrl-C meant for the script.
    struct sigaction inherited = {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
      continue;
    if (::sigaction(signal, &action, nullptr) == 0)
      handled_.push_back(signal);
  }
}

CloseOnSignal::~CloseOnSignal() {
  for (const int signal : handled_)
    std::signal(signal, SIG_DFL);
  signal_pipe = -1;
  notifier_.reset();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void CloseOnSignal::OnSignalled() {
  char bytes[16];
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
  close_();
}

}  // namespace orvane
