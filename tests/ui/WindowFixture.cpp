/*
 * Builds the window under test on an emulated programmer. Its file choosers read the fixture's
 * fields when called, so a test can change an answer after construction. Timers run test code
 * while a command or modal dialog holds the event loop.
 */
#include "tests/ui/WindowFixture.h"

#include <QApplication>

namespace orvane::testing {

namespace {
std::unique_ptr<EmulatorTransport> MakeTransport(std::shared_ptr<Cartridge> cartridge, Clock& clock,
                                                 EmulatorTransport*& raw) {
  auto transport = std::make_unique<EmulatorTransport>(std::move(cartridge), clock);
  raw = transport.get();
  return transport;
}
}  // namespace

// Members initialise in declaration order, so cartridge, clock and transport must stay declared
// before link, whose initialiser uses the first two and fills the third.
WindowFixture::WindowFixture()
    : save_path(folder.filePath("dump.bin").toStdString()),
      link(MakeTransport(cartridge, clock, transport)) {
  FileDialogs dialogs;
  dialogs.save = [this](QWidget*, const std::string& proposed) -> std::optional<std::string> {
    // Recorded before the cancel check, so cancelled saves count too.
    proposed_names.push_back(proposed);
    if (save_cancelled)
      return std::nullopt;
    return save_path;
  };
  dialogs.open = [this](QWidget*) {
    ++open_dialogs;
    return open_path;
  };
  dialogs.open_in = [this](QWidget*, const std::string& where) {
    backup_dialog_folders.push_back(where);
    return open_path;
  };
  form = std::make_unique<TForm1>(link, clock, std::move(dialogs));
  form->show();
  // A zero timer fires once at every processEvents, which is how a command pumps events.
  pump_timer_.setInterval(0);
  QObject::connect(&pump_timer_, &QTimer::timeout, [this] {
    if (step_)
      step_(++pumps_);
  });
}

void WindowFixture::AtEachPump(std::function<void(int pump)> step) {
  pumps_ = 0;
  step_ = std::move(step);
  if (step_) {
    pump_timer_.start();
  } else {
    pump_timer_.stop();
  }
}

void OnNextModal(std::function<void(QWidget& modal)> check) {
  auto* poll = new QTimer;
  poll->setInterval(1);
  QObject::connect(poll, &QTimer::timeout, [poll, check] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
      return;
    // Stopping first keeps an event loop nested in `check` from firing this again; deleteLater
    // because poll is still emitting.
    poll->stop();
    poll->deleteLater();
    check(*modal);
  });
  poll->start();
}

}  // namespace orvane::testing
