#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/CancelOnSignal.h"
#include "cli/GuardedCommand.h"
#include "cli/LineOutput.h"
#include "commands/CancelRequested.h"
#include "platform/Convert.h"
#include "tests/support/Fixture.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace orvane {
namespace {

#ifndef _WIN32

bool Disposition(int signal, void (*handler)(int)) {
  struct sigaction current = {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == handler;
}

// Each case runs in a child process of its own: it changes the process's signal dispositions.
// The child exits 0 when all it checked held.
class CancelOnSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(CancelOnSignalTest, TheFirstSignalCancelsTheSecondEndsTheProgram) {
  const int first = GetParam();
  EXPECT_EXIT(
      {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
          std::signal(signal, SIG_DFL);
        CancelOnSignals();
        CancelRequested = false;
        std::raise(first);
        const bool cancelled = CancelRequested && CancelSignal() == first;
        // Back to the default action: another one of them ends the program at once.
        bool defaults = true;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
          defaults = defaults && Disposition(signal, SIG_DFL);
        if (!cancelled || !defaults)
          std::exit(1);
        std::raise(first == SIGTERM ? SIGINT : SIGTERM);
        std::exit(2);
      },
      ::testing::KilledBySignal(first == SIGTERM ? SIGINT : SIGTERM), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CancelOnSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

TEST(CancelOnSignalTest, ASignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        std::signal(SIGTERM, SIG_DFL);
        CancelOnSignals();
        CancelRequested = false;
        std::raise(SIGHUP);
        const bool ignored = Disposition(SIGHUP, SIG_IGN) && !CancelRequested &&
                             CancelSignal() == 0 && !Disposition(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
        // SIGTERM still cancels, and leaves SIGHUP ignored.
        std::exit(ignored && CancelSignal() == SIGTERM && Disposition(SIGHUP, SIG_IGN) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CancelOnSignalTest, ABrokenPipeIsAWriteErrorNotTheEnd) {
  EXPECT_EXIT(
      {
        IgnoreBrokenPipes();
        int ends[2];
        if (::pipe(ends) != 0)
          std::exit(3);
        ::close(ends[0]);
        std::FILE* stream = ::fdopen(ends[1], "w");
        LineOutput out(stream);
        out.WriteLine("Erasing...");
        out.WriteLine("Erasing is done.");
        std::exit(out.error() == std::optional<std::string>("Broken pipe") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

#endif

TEST(SignalExitStatusTest, IsTheShellsStatusForTheSignal) {
  EXPECT_EQ(SignalExitStatus(2), 130);
  EXPECT_EQ(SignalExitStatus(15), 143);
  EXPECT_EQ(SignalExitStatus(1), 129);
}

#ifdef __linux__
// A full disk: the first failure is kept, nothing more is written after it.
TEST(LineOutputTest, KeepsTheFirstFailure) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  LineOutput out(full);
  EXPECT_EQ(out.error(), std::nullopt);
  out.WriteLine("Reading...");
  EXPECT_EQ(out.error(), std::optional<std::string>("No space left on device"));
  std::fclose(full);
}
#endif

TEST(LineOutputTest, WritesEachLineWithItsNewline) {
  testing::ScratchFile file;
  LineOutput out(file.file());
  out.WriteLine("Erasing...");
  out.WriteLine("");
  EXPECT_EQ(file.text(), "Erasing...\n\n");
  EXPECT_EQ(out.error(), std::nullopt);
}

// Whatever a command raises ends as a result with words, never as an abort.
TEST(RunGuardedTest, AnExceptionBecomesAFailureWithWords) {
  const struct {
    CommandResult (*command)(CommandContext&);
    CommandResult result;
    std::optional<std::string> words;
    bool unexpected;
  } cases[] = {
      {[](CommandContext&) { return CommandResult::Mismatch; }, CommandResult::Mismatch,
       std::nullopt, false},
      {[](CommandContext&) -> CommandResult { throw ConvertError("abc"); }, CommandResult::Failed,
       "'abc' is not a valid integer value", false},
      {[](CommandContext&) -> CommandResult { throw std::runtime_error("cannot write rom.bin"); },
       CommandResult::Failed, "unexpected error: cannot write rom.bin", true},
      {[](CommandContext&) -> CommandResult { throw 42; }, CommandResult::Failed,
       "unexpected error", true},
  };
  testing::EmulatorFixture f;
  for (const auto& c : cases) {
    const GuardedOutcome outcome = RunGuarded(c.command, f.context);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.exception, c.words);
    EXPECT_EQ(outcome.unexpected, c.unexpected);
  }
}

}  // namespace
}  // namespace orvane
