#include "tests/link/win/FakeDriverPipes.h"

#include <chrono>

namespace orvane::testing {

namespace {

HANDLE CreateServerEnd(const std::string& name) {
  return CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 8192, 8192, 0,
                          nullptr);
}

bool Connect(HANDLE pipe) {
  return ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
}

}  // namespace

std::string UniquePipeBase() {
  static std::atomic<int> count{0};
  // Spelled like a device path, so that the programmer's identifiers match it.
  return "\\\\.\\pipe\\usb#vid_03eb&pid_0004#orvane-test-" + std::to_string(GetCurrentProcessId()) +
         "-" + std::to_string(++count);
}

FakeDriverPipes::FakeDriverPipes(std::shared_ptr<Cartridge> cartridge, Answers answers)
    : base_(UniquePipeBase()),
      cartridge_(std::move(cartridge)),
      answers_(answers),
      model_(*cartridge_, clock_),
      read_pipe_(CreateServerEnd(base_ + "\\PIPE00")),
      write_pipe_(CreateServerEnd(base_ + "\\PIPE01")),
      thread_([this] { Serve(); }) {}

FakeDriverPipes::~FakeDriverPipes() {
  // The server may still wait for a host that never came or never closed: cancel its call,
  // again and again, since a cancel before the call starts is lost.
  while (!done_) {
    CancelIoEx(write_pipe_, nullptr);
    CancelIoEx(read_pipe_, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  thread_.join();
  CloseHandle(read_pipe_);
  CloseHandle(write_pipe_);
}

void FakeDriverPipes::WaitUntilHostCloses() {
  // The server's read fails with ERROR_BROKEN_PIPE once the host has closed and every
  // message before that has been served.
  for (int i = 0; i < 1000 && !done_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<std::size_t> FakeDriverPipes::WriteLengths() {
  const std::lock_guard lock(mutex_);
  return write_lengths_;
}

std::vector<std::size_t> FakeDriverPipes::AnswerLengths() {
  const std::lock_guard lock(mutex_);
  return answer_lengths_;
}

void FakeDriverPipes::Serve() {
  std::vector<std::uint8_t> message(8192);
  if (Connect(read_pipe_) && Connect(write_pipe_)) {
    for (;;) {
      DWORD length = 0;
      if (!ReadFile(write_pipe_, message.data(), static_cast<DWORD>(message.size()), &length,
                    nullptr))
        break;  // the host closed its end, or the test is over
      {
        const std::lock_guard lock(mutex_);
        write_lengths_.push_back(length);
      }
      if (answers_ == Answers::Hangup) {
        DisconnectNamedPipe(read_pipe_);
        DisconnectNamedPipe(write_pipe_);
        break;
      }
      model_.Receive(std::span(message.data(), length));
      std::vector<std::uint8_t> answer(model_.pending());
      model_.Transmit(answer);
      if (answer.empty() || answers_ == Answers::None)
        continue;
      if (answers_ == Answers::Half)
        answer.resize(answer.size() / 2);
      DWORD written = 0;
      if (!WriteFile(read_pipe_, answer.data(), static_cast<DWORD>(answer.size()), &written,
                     nullptr))
        break;
      {
        const std::lock_guard lock(mutex_);
        answer_lengths_.push_back(written);
      }
      FlushFileBuffers(read_pipe_);  // until the host has read it all
    }
  }
  done_ = true;
}

}  // namespace orvane::testing
