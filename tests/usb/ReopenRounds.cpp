// orvane_usb_rounds FOLDER ROUNDS: one programmer link for the whole run, as the programs keep
// it, opened once each round and checked with an echo. Between rounds it leaves "opened-N" in
// FOLDER and waits for "go-N", so that a test can unplug or plug in a device meanwhile.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "link/ProgrammerLink.h"
#include "link/SystemTransport.h"

namespace {

class PrintedLog final : public orvane::LogSink {
 public:
  void AddLogLine(const std::string& text) override { std::printf("  log: %s\n", text.c_str()); }
};

std::string Echo(orvane::ProgrammerLink& link, int round) {
  std::array<std::uint8_t, orvane::PacketSize> packet{};
  for (std::size_t i = 0; i < packet.size(); ++i)
    packet[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(round));
  try {
    link.SendPacket(orvane::cmdEchoLoad, packet);
    const auto reply = link.ReceivePacket(orvane::cmdEchoRead);
    return std::equal(reply.begin(), reply.end(), packet.begin()) ? "echo ok" : "echo differs";
  } catch (const orvane::TransferError& e) {
    return e.what();
  }
}

// False when the test never says go: it has failed already, and this run should end.
bool WaitFor(const std::filesystem::path& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvane_usb_rounds FOLDER ROUNDS\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int rounds = std::stoi(argv[2]);
  orvane::ProgrammerLink link(orvane::MakeSystemTransport());
  PrintedLog log;
  for (int round = 1; round <= rounds; ++round) {
    if (link.OpenProgrammer(log)) {
      std::printf("%d: %s\n", round, Echo(link, round).c_str());
    } else {
      std::printf("%d: not found\n", round);
    }
    std::fflush(stdout);
    if (round == rounds)
      break;
    std::ofstream(folder / ("opened-" + std::to_string(round))).close();
    if (!WaitFor(folder / ("go-" + std::to_string(round))))
      return 3;
  }
  return 0;
}
