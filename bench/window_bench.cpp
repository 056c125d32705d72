// What the window costs a transfer: a whole 8 MiB dump against the emulated programmer on the
// virtual clock, run through TForm1, through a naive console on the same window (a status label
// and the progress bar repainted at every block), through the terminal console, and through a
// console that shows nothing (the cost of the dump itself). Run offscreen unless
// QT_QPA_PLATFORM says otherwise:
//   build/release/bench/orvane_window_bench [rounds]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/TerminalConsole.h"
#include "commands/Commands.h"
#include "emulator/EmulatorTransport.h"
#include "platform/Clock.h"
#include "ui/StatusPanel.h"
#include "ui/Unit1.h"

namespace {

using namespace orvane;

constexpr const char* kDumpSize = "8388608";
constexpr int kBlocks = 8388608 / 2048;

// Shows nothing; answers the inputs of a dump.
class SilentConsole : public CommandConsole {
 public:
  explicit SilentConsole(std::string path) : path_(std::move(path)) {}
  void AddLogLine(const std::string&) override {}
  void SetProgress(int) override {}
  void SetProgressColor(Colorref) override {}
  void SetStatusText(const std::string&) override {}
  void ShowTitle(const std::string&) override {}
  void PumpEvents() override {}
  int OperationType() override { return 0; }
  std::string DumpSizeText() override { return kDumpSize; }
  bool AutoErase() override { return false; }
  std::optional<std::string> ChooseSaveFile(const std::string&) override { return path_; }
  std::optional<std::string> ChooseOpenFile() override { return std::nullopt; }
  void SetBusyState() override {}
  void SetIdleState() override {}

 private:
  std::string path_;
};

// The straightforward console on the window's controls: every status text and progress value
// is set on the controls and painted at once, and every block pumps the event loop.
class NaiveConsole final : public SilentConsole {
 public:
  NaiveConsole(QMainWindow& form, std::string path)
      : SilentConsole(std::move(path)),
        bar_(*form.findChild<QProgressBar*>("ProgressBar1")),
        memo_(*form.findChild<QPlainTextEdit*>("Memo1")),
        status_(new QLabel) {
    // In place of the window's own panel.
    form.findChild<StatusPanel*>("StatusBar1Panel0")->hide();
    form.statusBar()->addWidget(status_, 1);
  }
  void AddLogLine(const std::string& text) override {
    memo_.appendPlainText(QString::fromStdString(text));
  }
  void SetProgress(int percent) override { bar_.setValue(percent); }
  void SetStatusText(const std::string& text) override {
    status_->setText(QString::fromStdString(text));
  }
  void PumpEvents() override { QCoreApplication::processEvents(); }

 private:
  QProgressBar& bar_;
  QPlainTextEdit& memo_;
  QLabel* status_;
};

struct Setup {
  VirtualClock clock;
  ProgrammerLink link{std::make_unique<EmulatorTransport>(std::make_shared<Cartridge>(), clock)};
};

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest round: what the work costs when nothing else on the machine gets in its way.
double Fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // In memory where the system offers it, so the file system's moods stay out of the figures.
  QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/orvane-bench-XXXXXX"
                                                 : QDir::tempPath() + "/orvane-bench-XXXXXX");
  const std::string path = folder.filePath("dump.vb").toStdString();
  std::FILE* sink = std::fopen("/dev/null", "w");

  // Each front end keeps its window (and its emulator) across rounds; rounds interleave, so a
  // slower moment of the machine falls on all of them alike.
  Setup silent_setup, terminal_setup, naive_setup, form_setup;
  SilentConsole silent(path);
  TerminalInputs inputs;
  inputs.dump_size_text = kDumpSize;
  inputs.save_path = path;
  TerminalConsole terminal(inputs, sink, sink);

  FileDialogs dialogs;
  dialogs.save = [&](QWidget*, const std::string&) { return std::optional<std::string>(path); };
  dialogs.open = [](QWidget*) { return std::optional<std::string>(); };
  TForm1 naive_form(naive_setup.link, naive_setup.clock, dialogs);
  TForm1 form(form_setup.link, form_setup.clock, dialogs);
  for (TForm1* window : {&naive_form, &form}) {
    window->findChild<QComboBox*>("ComboBox1")->setEditText(kDumpSize);
    window->show();
  }
  NaiveConsole naive(naive_form, path);
  QCoreApplication::processEvents();

  struct Row {
    const char* name;
    std::function<void()> run;
    std::vector<double> seconds;
  };
  auto dump_with = [](Setup& setup, CommandConsole& console) {
    CommandContext context{setup.link, console, setup.clock};
    RunDump(context);
  };
  std::vector<Row> rows = {
      {"nothing shown (the dump)", [&] { dump_with(silent_setup, silent); }, {}},
      {"terminal console", [&] { dump_with(terminal_setup, terminal); }, {}},
      {"naive window console", [&] { dump_with(naive_setup, naive); }, {}},
      {"TForm1 (Read button)", [&] { form.findChild<QPushButton*>("BitBtn2")->click(); }, {}},
  };
  for (int round = 0; round < rounds; ++round) {
    for (auto& row : rows) {
      row.seconds.push_back(Seconds(row.run));
      QCoreApplication::processEvents();  // paints still due are the window's, not the next run's
    }
  }

  const double base = Fastest(rows[0].seconds);
  std::printf("8 MiB dump, %d blocks, fastest of %d rounds, platform %s\n", kBlocks, rounds,
              qPrintable(QGuiApplication::platformName()));
  std::printf("%-26s %10s %12s %22s\n", "front end", "total ms", "us / block",
              "front end's us / block");
  std::vector<double> cost;
  for (const auto& row : rows) {
    const double total = Fastest(row.seconds);
    cost.push_back((total - base) * 1e6 / kBlocks);
    std::printf("%-26s %10.1f %12.2f %22.2f\n", row.name, total * 1e3, total * 1e6 / kBlocks,
                cost.back());
  }
  if (cost[3] > 0.05) {
    std::printf("naive window / TForm1, per block: %.1f x\n", cost[2] / cost[3]);
  } else {
    std::printf("TForm1's cost per block is below what this run can resolve\n");
  }
  std::fclose(sink);

  // The figures count only if the window really did the whole dump.
  const QString log = form.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
  if (!log.contains("Read size 8388608 is done.") ||
      QFileInfo(folder.filePath("dump.vb")).size() != 8388608) {
    std::fprintf(stderr, "the window's dump did not complete:\n%s\n", qPrintable(log));
    return 1;
  }
  return 0;
}
