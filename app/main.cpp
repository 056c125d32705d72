// orvane: the window. Builds the programmer link (the emulated programmer when ORVANE_EMULATOR
// names a cartridge folder, the real one otherwise) and hands it to the main window.
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

#include "app/CloseOnSignal.h"
#include "app/EmulatorOnFirstUse.h"
#include "platform/Clock.h"
#include "ui/Unit1.h"

namespace {

void ShowError(const QString& message) {
  QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  try {
    const auto clock = orvane::MakeWindowClock();
    orvane::ProgrammerLink link(orvane::MakeWindowTransport(*clock));
    orvane::TForm1 form(link, *clock);
    form.show();
#ifndef _WIN32
    orvane::CloseOnSignal close_on_signal([&form] { form.close(); });
#endif
    return application.exec();
  } catch (const std::exception& error) {
    ShowError(QString::fromStdString(error.what()));
  } catch (...) {
    ShowError(QString());
  }
  return EXIT_FAILURE;
}
