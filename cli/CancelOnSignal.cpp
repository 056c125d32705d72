#include "cli/CancelOnSignal.h"

#include <array>
#include <csignal>

#include "commands/CancelRequested.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvane {

namespace {

// Written by the handler only, and read once the command has ended.
volatile std::sig_atomic_t cancel_signal = 0;

}  // namespace

int CancelSignal() {
  return cancel_signal;
}

int SignalExitStatus(int signal) {
  return 128 + signal;
}

#ifdef _WIN32

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool closing = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
  if (cancel_signal != 0)
    return FALSE;  // the second one: the default handler ends the program
  cancel_signal = closing ? 1 /* a hang-up */ : SIGINT;
  CancelRequested = true;
  if (closing) {
    // Windows ends the program when this returns, and at the latest after five seconds: give
    // the command that time to stop at its next block and print its closing lines.
    ::Sleep(4500);
  }
  return TRUE;
}

}  // namespace

void CancelOnSignals() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void IgnoreBrokenPipes() {}  // a write to a closed pipe fails with EPIPE: no signal

#else

namespace {

constexpr std::array kCancelSignals{SIGINT, SIGTERM, SIGHUP};

extern "C" void OnCancelSignal(int signal) {
  cancel_signal = signal;
  CancelRequested = true;
  // Only those this handler took: an ignored one stays ignored.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int other : kCancelSignals) {
    struct sigaction current = {};
    if (::sigaction(other, nullptr, &current) == 0 && current.sa_handler == OnCancelSignal)
      ::sigaction(other, &fallback, nullptr);
  }
}

}  // namespace

void CancelOnSignals() {
  struct sigaction action = {};
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kCancelSignals)
    sigaddset(&action.sa_mask, signal);  // one handler at a time: the first signal wins
  action.sa_flags = SA_RESTART;
  for (const int signal : kCancelSignals) {
    struct sigaction inherited = {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN)
      ::sigaction(signal, &action, nullptr);
  }
}

void IgnoreBrokenPipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

#endif

}  // namespace orvane
