#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/TerminalConsole.h"
#include "tests/support/Fixture.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using testing::EmulatorFixture;

// A temporary file standing for a stream, read back whole.
using CapturedStream = testing::ScratchFile;

// The lines a progress stream drew, in order: each redraw starts with a return and an erase to
// the end of the line; an erase with nothing after it is a cleared line, kept as "".
std::vector<std::string> Drawn(const std::string& text) {
  std::vector<std::string> lines;
  const std::string redraw = "\r\033[K";
  for (std::size_t at = text.find(redraw); at != std::string::npos;) {
    const std::size_t next = text.find(redraw, at + redraw.size());
    lines.push_back(text.substr(at + redraw.size(), next - at - redraw.size()));
    at = next;
  }
  return lines;
}

struct ConsoleRig {
  explicit ConsoleRig(Memory operation_type = Memory::Rom, bool show_progress = true)
      : out(log.file()),
        console(Inputs(operation_type), &out, show_progress ? progress.file() : nullptr, clock) {
    console.BeginCommand(report);
  }
  static TerminalInputs Inputs(Memory operation_type) {
    TerminalInputs inputs;
    inputs.operation_type = operation_type;
    return inputs;
  }
  VirtualClock clock;
  CapturedStream log, progress;
  LineOutput out;
  CommandReport report;
  TerminalConsole console;
};

TEST(TerminalConsoleTest, ATransferShowsCountSpeedAndTimeLeft) {
  ConsoleRig rig;
  rig.report.total = 8388608;
  rig.console.SetProgressColor(ReadColor);
  rig.console.SetProgress(0);
  rig.console.SetStatusText("0 bytes");
  rig.clock.Sleep(milliseconds(2000));
  rig.console.SetProgress(12);
  rig.report.bytes = 1048576;  // the count comes from the report, which the loop keeps
  rig.console.SetStatusText("1048576 bytes");
  rig.console.SetStatusText("");
  EXPECT_EQ(
      Drawn(rig.progress.text()),
      (std::vector<std::string>{"0 of 8388608 bytes  0%  -- KiB/s  --:-- left",
                                "1048576 of 8388608 bytes  12%  512.0 KiB/s  0:14 left", ""}));
  EXPECT_EQ(rig.log.text(), "");
}

// Redraws come at most ten times a second of the commands' clock, whatever the block rate;
// the end of a loop is drawn at once.
TEST(TerminalConsoleTest, RedrawsArePacedByTheClock) {
  ConsoleRig rig;
  rig.report.total = 20480;
  const struct {
    int sleep_ms;
    bool drawn;
  } steps[] = {{0, true}, {40, false}, {40, false}, {40, true}, {99, false}, {1, true}};
  std::size_t expected = 0;
  std::int64_t bytes = 0;
  for (const auto& step : steps) {
    rig.clock.Sleep(milliseconds(step.sleep_ms));
    rig.report.bytes = bytes;
    rig.console.SetStatusText(std::to_string(bytes) + " bytes");
    bytes += 2048;
    expected += step.drawn ? 1 : 0;
    EXPECT_EQ(Drawn(rig.progress.text()).size(), expected) << "at " << bytes << " bytes";
  }
  rig.console.SetStatusText("");
  EXPECT_EQ(Drawn(rig.progress.text()).size(), expected + 1);
}

// A log line takes the progress line's place: cleared first, then the line on the log.
TEST(TerminalConsoleTest, ALogLineClearsTheProgressLineFirst) {
  ConsoleRig rig;
  rig.report.total = 4096;
  rig.report.bytes = 2048;
  rig.console.SetStatusText("2048 bytes");
  rig.console.AddLogLine("Error: the programmer is gone");
  EXPECT_EQ(Drawn(rig.progress.text()), (std::vector<std::string>{"2048 of 4096 bytes  0%  "
                                                                  "-- KiB/s  --:-- left",
                                                                  ""}));
  EXPECT_EQ(rig.log.text(), "Error: the programmer is gone\n");
  EXPECT_EQ(rig.console.lines(), (std::vector<std::string>{"Error: the programmer is gone"}));
}

// Without a progress stream (stderr is no terminal) nothing is drawn; the log is the same.
TEST(TerminalConsoleTest, NoProgressStreamDrawsNothing) {
  ConsoleRig rig(Memory::Rom, false);
  rig.console.SetProgressColor(EraseColor);
  rig.console.SetStatusText("0 bytes");
  rig.clock.Sleep(milliseconds(1000));
  rig.console.SetProgress(50);
  rig.console.PumpEvents();
  rig.console.AddLogLine("Erasing is done.");
  EXPECT_EQ(rig.progress.text(), "");
  EXPECT_EQ(rig.log.text(), "Erasing is done.\n");
}

#ifndef _WIN32
// The progress line goes to a terminal only: a file or a pipe would keep every redraw.
TEST(TerminalConsoleTest, ProgressOnlyOnATerminal) {
  CapturedStream file;
  EXPECT_EQ(TerminalOrNull(file.file()), nullptr);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* terminal = std::fopen(ptsname(master), "w");
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(TerminalOrNull(terminal), terminal);
  std::fclose(terminal);
  close(master);
}
#endif

// An erase, run by the command on the virtual clock: its time left from the fixed wait, then,
// while the chip is polled, how long it has waited; cleared before its closing line.
TEST(TerminalConsoleTest, AnEraseShowsTimeLeftThenTimeWaited) {
  const struct {
    const char* fault;
    Memory operation_type;
    std::vector<std::string> some_lines;
    const char* last_line;
  } cases[] = {
      // The chip takes its own time past the wait: how long is the emulator's to say.
      {"",
       Memory::Rom,
       {"Erasing  0%  0:44 left", "Erasing  2%  0:43 left", "Erasing  97%  0:00 left",
        "Erasing  97%  still waiting for the chip: 0:46 elapsed"},
       nullptr},
      {"", Memory::Sram, {"Erasing  0%  0:01 left"}, "Erasing  50%  0:00 left"},
      // Polled until the limit, once a second, every second shown.
      {"erase-stuck",
       Memory::Rom,
       {"Erasing  97%  0:00 left", "Erasing  97%  still waiting for the chip: 0:46 elapsed",
        "Erasing  97%  still waiting for the chip: 3:00 elapsed"},
       "Erasing  97%  still waiting for the chip: 5:45 elapsed"},
  };
  for (const auto& c : cases) {
    FaultPlan plan;
    if (*c.fault) {
      ASSERT_TRUE(plan.Add(c.fault));
    }
    EmulatorFixture f(plan);
    CapturedStream log, progress;
    LineOutput out(log.file());
    TerminalConsole console(ConsoleRig::Inputs(c.operation_type), &out, progress.file(), f.clock);
    CommandReport report;
    console.BeginCommand(report);
    CommandContext context{f.link, console, f.clock};
    RunErase(context);

    const auto drawn = Drawn(progress.text());
    ASSERT_GE(drawn.size(), 2u) << c.fault;
    for (const auto& line : c.some_lines)
      EXPECT_NE(std::find(drawn.begin(), drawn.end(), line), drawn.end()) << line;
    if (c.last_line) {
      EXPECT_EQ(drawn[drawn.size() - 2], c.last_line) << c.fault;
    }
    EXPECT_EQ(drawn.back(), "") << "cleared before the closing line";
    EXPECT_NE(log.text().find("Erasing...\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvane
