// orvane: the window. Builds the programmer link (the emulated programmer when ORVANE_EMULATOR
// names a cartridge folder, the real one otherwise) and hands it to the main window.
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/CloseOnSignal.h"
#include "emulator/EmulatorTransport.h"
#include "link/SystemTransport.h"
#include "platform/Clock.h"
#include "ui/Unit1.h"

namespace {

// The emulated programmer with its cartridge in a folder, brought up at the first command, as a
// programmer is found only then: starting the window reads nothing. A folder that cannot hold
// the cartridge reads as a programmer that is not there, with the reason in the log.
class EmulatorOnFirstUse final : public orvane::Transport {
 public:
  EmulatorOnFirstUse(std::filesystem::path folder, orvane::Clock& clock)
      : folder_(std::move(folder)), clock_(clock) {}

  orvane::OpenResult Open() override {
    if (!emulator_) {
      try {
        emulator_ = std::make_unique<orvane::EmulatorTransport>(
            std::make_shared<orvane::Cartridge>(folder_), clock_);
      } catch (const std::exception& error) {
        return {false, false, error.what()};
      }
    }
    return emulator_->Open();
  }
  orvane::TransferResult Write(std::span<const std::uint8_t> bytes) override {
    if (!emulator_)
      return {orvane::TransferStatus::NotOpen, 0, {}};
    return emulator_->Write(bytes);
  }
  orvane::TransferResult Read(std::span<std::uint8_t> bytes) override {
    if (!emulator_)
      return {orvane::TransferStatus::NotOpen, 0, {}};
    return emulator_->Read(bytes);
  }

 private:
  std::filesystem::path folder_;
  orvane::Clock& clock_;
  std::unique_ptr<orvane::EmulatorTransport> emulator_;
};

std::unique_ptr<orvane::Transport> MakeTransport(orvane::Clock& clock) {
  const char* emulator_folder = std::getenv("ORVANE_EMULATOR");
  if (emulator_folder && *emulator_folder) {
    return std::make_unique<EmulatorOnFirstUse>(emulator_folder, clock);
  }
  return orvane::MakeSystemTransport();
}

void ShowError(const QString& message) {
  QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  try {
    orvane::SystemClock clock;
    orvane::ProgrammerLink link(MakeTransport(clock));
    orvane::TForm1 form(link, clock);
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
