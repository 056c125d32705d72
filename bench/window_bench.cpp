// What the window costs a transfer. A dump against the emulated programmer on the virtual
// clock, run through TForm1 (its Read button), through a naive console on the same window (a
// status label and the progress bar painted at every block), through the terminal console,
// through a console that only pumps the event loop at every block (the floor for a window), and
// through a console that shows nothing (the cost of the dump itself). The time spent in
// transfers is counted apart, so what is left per block is the command's and the front end's.
// By default an 8 MiB dump and an 8 MiB ROM write (without Auto Erase) at the emulator's speed;
// with --usb-pace also a 2 MiB dump with every block taking
// the 1.7 ms of full-speed USB on top (where the pacing of the window's paints shows, and so
// does what a wait between blocks does to the caches). Offscreen unless QT_QPA_PLATFORM says
// otherwise:
//   build/release/bench/orvane_window_bench [rounds] [--usb-pace]
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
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
#include "commands/NullConsole.h"
#include "emulator/EmulatorTransport.h"
#include "platform/Clock.h"
#include "ui/StatusPanel.h"
#include "ui/Unit1.h"

namespace {

using namespace orvane;
using Clocked = std::chrono::steady_clock;

// Shows nothing; answers the inputs of a dump, or with `image` of a ROM write.
class SilentConsole : public NullConsole {
 public:
  SilentConsole(std::string path, std::string size, std::string image = {}) {
    save_path = std::move(path);
    dump_size_text = std::move(size);
    open_path = std::move(image);
  }
};

class NaiveConsole final : public SilentConsole {
 public:
  NaiveConsole(QMainWindow& form, std::string path, std::string size, std::string image)
      : SilentConsole(std::move(path), std::move(size), std::move(image)),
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

// Only the event pump of every block: the floor of what any window console costs.
class PumpOnlyConsole final : public SilentConsole {
 public:
  using SilentConsole::SilentConsole;
  void PumpEvents() override { QCoreApplication::processEvents(); }
};

// The emulated programmer, each block taking `block_time` on top (spent waiting, as on the
// wire), with the time spent in transfers counted.
class TimedTransport final : public Transport {
 public:
  TimedTransport(std::unique_ptr<Transport> inner, std::chrono::microseconds block_time)
      : inner_(std::move(inner)), block_time_(block_time) {}
  OpenResult Open() override { return inner_->Open(); }
  TransferResult Write(std::span<const std::uint8_t> bytes) override {
    return Timed(bytes.size(), [&] { return inner_->Write(bytes); });
  }
  TransferResult Read(std::span<std::uint8_t> bytes) override {
    return Timed(bytes.size(), [&] { return inner_->Read(bytes); });
  }
  double seconds() const { return std::chrono::duration<double>(spent_).count(); }
  void Reset() { spent_ = {}; }

 private:
  template <typename Transfer>
  TransferResult Timed(std::size_t length, Transfer transfer) {
    const auto start = Clocked::now();
    TransferResult result = transfer();
    if (length == BlockSize) {
      while (Clocked::now() - start < block_time_) {
      }
    }
    spent_ += Clocked::now() - start;
    return result;
  }

  std::unique_ptr<Transport> inner_;
  std::chrono::microseconds block_time_;
  Clocked::duration spent_{};
};

struct Setup {
  explicit Setup(std::chrono::microseconds block_time)
      : link([&] {
          auto timed = std::make_unique<TimedTransport>(
              std::make_unique<EmulatorTransport>(std::make_shared<Cartridge>(), clock),
              block_time);
          transport = timed.get();
          return timed;
        }()) {}
  VirtualClock clock;
  TimedTransport* transport = nullptr;  // owned by link
  ProgrammerLink link;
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

// Runs one suite and prints its table; false when the window's command did not complete. A
// dump of `size` bytes, or with `image` a ROM write of it without Auto Erase (always 8 MiB).
bool RunSuite(const char* title, std::int32_t size, std::chrono::microseconds block_time,
              int rounds, const QString& folder, const std::string& image = {}) {
  const bool write = !image.empty();
  if (write)
    size = 8388608;
  const std::string size_text = std::to_string(size);
  const int blocks = size / static_cast<std::int32_t>(BlockSize);
  const std::string path = (folder + "/dump.vb").toStdString();
  std::FILE* sink = std::fopen("/dev/null", "w");

  // Each front end keeps its window (and its emulator) across rounds; rounds interleave, so a
  // slower moment of the machine falls on all of them alike.
  Setup silent_setup(block_time), terminal_setup(block_time), pump_setup(block_time),
      naive_setup(block_time), form_setup(block_time);
  SilentConsole silent(path, size_text, image);
  PumpOnlyConsole pump_only(path, size_text, image);
  TerminalInputs inputs;
  inputs.dump_size_text = size_text;
  inputs.save_path = path;
  inputs.open_path = image;
  inputs.auto_erase = false;
  LineOutput terminal_out(sink);
  TerminalConsole terminal(inputs, &terminal_out, sink, terminal_setup.clock);

  FileDialogs dialogs;
  dialogs.save = [&](QWidget*, const std::string&) { return std::optional<std::string>(path); };
  dialogs.open = [&](QWidget*) {
    return write ? std::optional<std::string>(image) : std::optional<std::string>();
  };
  TForm1 naive_form(naive_setup.link, naive_setup.clock, dialogs);
  TForm1 form(form_setup.link, form_setup.clock, dialogs);
  for (TForm1* window : {&naive_form, &form}) {
    window->findChild<QComboBox*>("ComboBox1")->setEditText(QString::fromStdString(size_text));
    window->findChild<QCheckBox*>("CheckBox1")->setChecked(false);
    window->show();
  }
  NaiveConsole naive(naive_form, path, size_text, image);
  QCoreApplication::processEvents();

  struct Row {
    const char* name;
    Setup& setup;
    std::function<void()> run;
    std::vector<double> total{};
    std::vector<double> outside{};  // the part not spent in transfers
  };
  auto dump_with = [write](Setup& setup, CommandConsole& console) {
    CommandContext context{setup.link, console, setup.clock};
    if (write) {
      RunProgram(context);
    } else {
      RunDump(context);
    }
  };
  std::vector<Row> rows = {
      {write ? "nothing shown (the write)" : "nothing shown (the dump)", silent_setup,
       [&] { dump_with(silent_setup, silent); }},
      {"terminal console", terminal_setup, [&] { dump_with(terminal_setup, terminal); }},
      {"event pump only", pump_setup, [&] { dump_with(pump_setup, pump_only); }},
      {"naive window console", naive_setup, [&] { dump_with(naive_setup, naive); }},
      {write ? "TForm1 (Write button)" : "TForm1 (Read button)", form_setup,
       [&] { form.findChild<QPushButton*>(write ? "BitBtn3" : "BitBtn2")->click(); }},
  };
  for (int round = 0; round < rounds; ++round) {
    for (auto& row : rows) {
      row.setup.transport->Reset();
      const double seconds = Seconds(row.run);
      row.total.push_back(seconds);
      row.outside.push_back(seconds - row.setup.transport->seconds());
      QCoreApplication::processEvents();  // paints still due are the window's, not the next run's
    }
  }

  std::printf("\n%s: %d blocks, fastest of %d rounds, platform %s\n", title, blocks, rounds,
              qPrintable(QGuiApplication::platformName()));
  std::printf("%-26s %10s %18s %18s\n", "front end", "total ms", "outside transfers",
              "front end's");
  std::printf("%-26s %10s %18s %18s\n", "", "", "us / block", "us / block");
  const double base = Fastest(rows[0].outside);
  std::vector<double> cost;
  for (const auto& row : rows) {
    const double outside = Fastest(row.outside);
    cost.push_back((outside - base) * 1e6 / blocks);
    std::printf("%-26s %10.1f %18.2f %18.2f\n", row.name, Fastest(row.total) * 1e3,
                outside * 1e6 / blocks, cost.back());
  }
  const double naive_cost = cost[3];
  const double form_cost = cost[4];
  if (form_cost > 0.05) {
    std::printf("naive window / TForm1, per block: %.1f x\n", naive_cost / form_cost);
  } else {
    std::printf("TForm1's cost per block is below what this run can resolve\n");
  }
  std::fclose(sink);

  // The figures count only if the window really did the whole command.
  const QString log = form.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
  const QString done =
      QString(write ? "Write size %1 is done." : "Read size %1 is done.").arg(size);
  if (!log.contains(done) || (!write && QFileInfo(QString::fromStdString(path)).size() != size)) {
    std::fprintf(stderr, "the window's dump did not complete:\n%s\n", qPrintable(log));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int rounds = 5;
  bool usb_pace = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--usb-pace") {
      usb_pace = true;
    } else {
      rounds = std::max(1, std::atoi(argv[i]));
    }
  }
  // In memory where the system offers it, so the file system's moods stay out of the figures.
  QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/orvane-bench-XXXXXX"
                                                 : QDir::tempPath() + "/orvane-bench-XXXXXX");
  using std::chrono::microseconds;
  const bool fast =
      RunSuite("8 MiB at the emulator's speed", 8388608, microseconds(0), rounds, folder.path());
  // A ROM write of an 8 MiB image, at the emulator's speed.
  const QString image = folder.path() + "/image.bin";
  {
    QByteArray bytes(8388608, '\0');
    for (int i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 131 + (i >> 11));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      return 1;
  }
  const bool written = RunSuite("8 MiB ROM write at the emulator's speed", 8388608, microseconds(0),
                                rounds, folder.path(), image.toStdString());
  const bool paced = !usb_pace || RunSuite("2 MiB at full-speed USB, 1.7 ms a block", 2097152,
                                           microseconds(1700), rounds, folder.path());
  return fast && written && paced ? 0 : 1;
}
