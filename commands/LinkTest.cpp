#include <algorithm>
#include <array>
#include <bit>
#include <functional>

#include "commands/CancelRequested.h"
#include "commands/Commands.h"
#include "commands/Frame.h"
#include "commands/LinkTestReport.h"
#include "platform/Text.h"

namespace orvane {

namespace {

using Packet = std::array<std::uint8_t, PacketSize>;
using std::chrono::milliseconds;

Packet Filled(std::uint8_t value) {
  Packet packet;
  packet.fill(value);
  return packet;
}

Packet Alternating(std::uint8_t first) {
  Packet packet;
  for (std::size_t i = 0; i < packet.size(); ++i)
    packet[i] = i % 2 == 0 ? first : static_cast<std::uint8_t>(~first);
  return packet;
}

// One pattern's packets for a round: fixed ones test each data line held, walking ones each
// line alone, random ones what the others miss.
struct LoopbackPattern {
  const char* name;
  std::function<std::vector<Packet>(TestPattern&)> packets;
};

std::vector<Packet> Walking(bool ones) {
  std::vector<Packet> packets;
  for (unsigned bit = 0; bit < 8; ++bit) {
    const auto one = static_cast<std::uint8_t>(1u << bit);
    packets.push_back(Filled(ones ? one : static_cast<std::uint8_t>(~one)));
  }
  return packets;
}

const std::array<LoopbackPattern, 6>& Patterns() {
  static const std::array<LoopbackPattern, 6> patterns{{
      {"zeros", [](TestPattern&) { return std::vector{Filled(0x00)}; }},
      {"ones", [](TestPattern&) { return std::vector{Filled(0xFF)}; }},
      {"alternating",
       [](TestPattern&) {
         return std::vector{Alternating(0x55), Alternating(0xAA)};
       }},
      {"walking ones", [](TestPattern&) { return Walking(true); }},
      {"walking zeros", [](TestPattern&) { return Walking(false); }},
      {"random",
       [](TestPattern& random) {
         Packet packet;
         for (auto& byte : packet)
           byte = random.NextByte();
         return std::vector{packet};
       }},
  }};
  return patterns;
}

// Counts where an echo parts from what was sent, by pattern and by bit.
void CountEcho(LinkTestReport& figures, PatternErrors& pattern, const Packet& sent,
               std::span<const std::uint8_t, PacketSize> echoed) {
  ++pattern.exchanges;
  bool changed = false;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto flipped = static_cast<std::uint8_t>(sent[i] ^ echoed[i]);
    if (flipped == 0)
      continue;
    changed = true;
    pattern.flipped_bits += std::popcount(flipped);
    for (unsigned bit = 0; bit < 8; ++bit) {
      const auto mask = static_cast<std::uint8_t>(1u << bit);
      if ((flipped & mask) == 0)
        continue;
      BitFlips& flips = figures.bits[bit];
      ++((echoed[i] & mask) != 0 ? flips.to_one : flips.to_zero);
    }
  }
  if (changed)
    ++pattern.bad_exchanges;
}

// The loopback rounds, each exchange's round trip added to `trips`; returns false when Cancel
// stopped them.
bool RunLoopback(CommandContext& context, LinkTestReport& figures,
                 std::vector<milliseconds>& trips) {
  ProgrammerLink& link = context.link;
  const int rounds = figures.settings.rounds;
  bool finished = true;
  for (int round = 0; round < rounds; ++round) {
    context.console.SetProgress(round * 50 / rounds);
    context.console.SetStatusText("Loopback round " + std::to_string(round + 1) + " of " +
                                  std::to_string(rounds));
    context.console.PumpEvents();
    if (CancelRequested) {
      finished = false;
      break;
    }
    for (std::size_t p = 0; p < Patterns().size(); ++p) {
      for (const Packet& packet : Patterns()[p].packets(context.pattern)) {
        const milliseconds start = context.clock.Now();
        link.SendPacket(cmdEchoLoad, packet);
        const auto echoed = link.ReceivePacket(cmdEchoRead);
        trips.push_back(context.clock.Now() - start);
        CountEcho(figures, figures.patterns[p], packet, echoed);
      }
    }
    figures.rounds_done = round + 1;
  }
  return finished;
}

// The median (the lower of the middle two) and the worst of the round trips measured.
void SummariseTrips(LinkTestReport& figures, std::vector<milliseconds>& trips) {
  if (trips.empty())
    return;
  std::sort(trips.begin(), trips.end());
  figures.median_round_trip = trips[(trips.size() - 1) / 2];
  figures.worst_round_trip = trips.back();
}

// Reads the blocks at the settings' address twice, timed, and counts where the passes differ;
// returns false when Cancel stopped them.
bool RunReads(CommandContext& context, LinkTestReport& figures) {
  ProgrammerLink& link = context.link;
  constexpr std::size_t kBytes = LinkTestReadBlocks * BlockSize;
  std::array<std::vector<std::uint8_t>, 2> passes;
  const milliseconds start = context.clock.Now();
  for (std::size_t pass = 0; pass < passes.size(); ++pass) {
    link.SetAddress(figures.settings.address);
    for (int block = 0; block < LinkTestReadBlocks; ++block) {
      const int done = static_cast<int>(pass) * LinkTestReadBlocks + block;
      context.console.SetProgress(50 + done * 50 / (2 * LinkTestReadBlocks));
      context.console.SetStatusText("Read " + std::to_string(pass + 1) + " of 2: block " +
                                    std::to_string(block + 1));
      context.console.PumpEvents();
      if (CancelRequested)
        return false;
      const auto data = link.ReceiveBlock(cmdReadRom);
      passes[pass].insert(passes[pass].end(), data.begin(), data.end());
      figures.read_bytes += static_cast<std::int64_t>(BlockSize);
    }
  }
  figures.read_time = context.clock.Now() - start;
  if (figures.read_time.count() > 0)
    figures.kib_per_second = static_cast<double>(figures.read_bytes) / 1024.0 /
                             (static_cast<double>(figures.read_time.count()) / 1000.0);
  std::int64_t last_block = -1;
  for (std::size_t i = 0; i < kBytes; ++i) {
    if (passes[0][i] == passes[1][i])
      continue;
    const auto address = static_cast<std::int64_t>(figures.settings.address + i);
    if (!figures.first_unstable)
      figures.first_unstable = address;
    ++figures.unstable_bytes;
    const auto block = static_cast<std::int64_t>(i / BlockSize);
    if (block != last_block)
      ++figures.unstable_blocks;
    last_block = block;
  }
  return true;
}

std::string Plural(std::int64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

void LogFigures(CommandConsole& console, const LinkTestReport& figures) {
  console.AddLogLine("Loopback: " + Plural(figures.rounds_done, "round") + ", " +
                     std::to_string(figures.BadExchanges()) + " of " +
                     Plural(figures.Exchanges(), "exchange") + " changed.");
  for (const PatternErrors& pattern : figures.patterns) {
    console.AddLogLine("  " + pattern.name + ": " + std::to_string(pattern.bad_exchanges) + " of " +
                       std::to_string(pattern.exchanges) + " changed, " +
                       Plural(pattern.flipped_bits, "bit") + " flipped");
  }
  bool any = false;
  for (std::size_t bit = 0; bit < figures.bits.size(); ++bit) {
    const BitFlips& flips = figures.bits[bit];
    if (flips.to_one + flips.to_zero == 0)
      continue;
    any = true;
    console.AddLogLine("  bit " + std::to_string(bit) + ": flipped " +
                       Plural(flips.to_one + flips.to_zero, "time") + " (" +
                       std::to_string(flips.to_zero) + " to 0, " + std::to_string(flips.to_one) +
                       " to 1)");
  }
  if (!any)
    console.AddLogLine("  no bit flipped");
  console.AddLogLine("Round trip: median " + std::to_string(figures.median_round_trip.count()) +
                     " ms, worst " + std::to_string(figures.worst_round_trip.count()) + " ms.");
  if (figures.read_bytes == 0)
    return;
  const std::string read = "Read twice: " + Plural(LinkTestReadBlocks, "block") + " at " +
                           HexAddress(figures.settings.address) + ", ";
  if (figures.unstable_bytes == 0)
    console.AddLogLine(read + "the reads agree.");
  else
    console.AddLogLine(read + Plural(figures.unstable_bytes, "byte") + " in " +
                       Plural(figures.unstable_blocks, "block") +
                       (figures.unstable_bytes == 1 ? " differs" : " differ") + ", the first at " +
                       HexAddress(static_cast<std::uint64_t>(*figures.first_unstable)) + ".");
  if (figures.kib_per_second)
    console.AddLogLine(
        "Read speed: " + std::to_string(static_cast<std::int64_t>(*figures.kib_per_second)) +
        " KiB/s.");
  else
    console.AddLogLine("Read speed: not measured, the clock did not move.");
}

// The verdict's line and the report's error (none when clean).
std::pair<std::string, std::string> VerdictText(const LinkTestReport& figures) {
  switch (figures.verdict) {
    case LinkVerdict::Link: {
      const std::string error = figures.failure
                                    ? "link fault: " + *figures.failure
                                    : "link fault: the loopback changed " +
                                          std::to_string(figures.BadExchanges()) + " of " +
                                          Plural(figures.Exchanges(), "exchange");
      return {"Verdict: " + error + "; check the cable and the USB port.", error};
    }
    case LinkVerdict::Cartridge: {
      const std::string error =
          "cartridge fault: the loopback is clean, but two reads of the "
          "same blocks differ in " +
          Plural(figures.unstable_bytes, "byte");
      return {"Verdict: " + error + "; clean the cartridge's contacts and seat it again.", error};
    }
    case LinkVerdict::Clean:
      break;
  }
  return {"Verdict: the link and the cartridge read cleanly.", {}};
}

}  // namespace

std::int64_t LinkTestReport::BadExchanges() const {
  std::int64_t count = 0;
  for (const PatternErrors& pattern : patterns)
    count += pattern.bad_exchanges;
  return count;
}

std::int64_t LinkTestReport::Exchanges() const {
  std::int64_t count = 0;
  for (const PatternErrors& pattern : patterns)
    count += pattern.exchanges;
  return count;
}

const char* VerdictName(LinkVerdict verdict) {
  switch (verdict) {
    case LinkVerdict::Link:
      return "link";
    case LinkVerdict::Cartridge:
      return "cartridge";
    case LinkVerdict::Clean:
      break;
  }
  return "clean";
}

std::optional<std::string> SettingsError(const LinkTestSettings& settings) {
  if (settings.rounds < 1)
    return "the link test needs at least one round";
  if (settings.address > LinkTestLastAddress)
    return "the link test's read must start at most at " + HexAddress(LinkTestLastAddress) +
           ", so that its blocks lie in the ROM";
  return std::nullopt;
}

CommandResult RunLinkTest(CommandContext& context) {
  CommandConsole& console = context.console;
  const LinkTestSettings settings = context.link_test_settings;
  CommandFrame frame(context);
  if (const auto wrong = SettingsError(settings)) {
    console.AddLogLine("Error: " + *wrong);
    console.AddLogLine("");
    return EndCommand(context, CommandResult::Failed, *wrong);
  }
  console.SetProgress(0);
  console.SetProgressColor(ReadColor);
  if (!context.link.OpenProgrammer(console))
    return ProgrammerNotFound(context);
  console.AddLogLine("Testing the link: " + Plural(settings.rounds, "loopback round") + ", then " +
                     Plural(LinkTestReadBlocks, "block") + " read twice at " +
                     HexAddress(settings.address) + "...");

  LinkTestReport& figures = context.report.link_test.emplace();
  figures.settings = settings;
  for (const LoopbackPattern& pattern : Patterns())
    figures.patterns.push_back({pattern.name});
  bool finished = false;
  std::vector<milliseconds> trips;
  try {
    finished = RunLoopback(context, figures, trips) && RunReads(context, figures);
  } catch (const TransferError& error) {
    figures.failure = error.what();
  }
  // The exchanges that did come back count, also when a later one failed.
  SummariseTrips(figures, trips);
  context.report.bytes = figures.read_bytes;
  console.SetStatusText("");
  LogFigures(console, figures);
  if (!finished && !figures.failure) {
    console.AddLogLine("Link test cancelled.");
    console.AddLogLine("");
    return EndCommand(context, CommandResult::Cancelled, "cancelled");
  }
  // Reads pass through the link too: only a clean loopback lets them speak for the cartridge.
  if (figures.failure || figures.BadExchanges() > 0)
    figures.verdict = LinkVerdict::Link;
  else if (figures.unstable_bytes > 0)
    figures.verdict = LinkVerdict::Cartridge;
  console.SetProgress(100);
  const auto [line, error] = VerdictText(figures);
  console.AddLogLine(line);
  console.AddLogLine("");
  return EndCommand(context, error.empty() ? CommandResult::Done : CommandResult::Failed, error);
}

}  // namespace orvane
