#include "ui/Unit1.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMessageBox>
#include <algorithm>

#include "commands/CancelRequested.h"
#include "ui/BlockMapWindow.h"
#include "ui/FormConsole.h"
#include "ui_Unit1.h"

namespace orvane {

namespace {

constexpr QPoint kDesignedPosition{387, 312};

// The labels were laid out for a narrower font than this system's sans: a caption keeps its
// place and grows to the right where it would otherwise be cut.
void FitCaption(QLabel& label) {
  label.resize(std::max(label.width(), label.sizeHint().width()), label.height());
}

}  // namespace

TForm1::TForm1(ProgrammerLink& link, Clock& clock, FileDialogs dialogs, QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::TForm1>()),
      console_((ui->setupUi(this), std::make_unique<FormConsole>(*ui, *this, std::move(dialogs)))),
      context_{link, *console_, clock} {
  // A single fixed border with the system menu and minimise only; the size is the controls'.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  move(kDesignedPosition);
  FitCaption(*ui->Label1);
  FitCaption(*ui->Label2);

  connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(ui->BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(ui->BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
  connect(ui->BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(ui->Detect1, &QAction::triggered, this, &TForm1::Detect1Click);
  connect(ui->Read1, &QAction::triggered, this, &TForm1::Read1Click);
  connect(ui->Write1, &QAction::triggered, this, &TForm1::Write1Click);
  connect(ui->Erase1, &QAction::triggered, this, &TForm1::Erase1Click);
  connect(ui->Cancel1, &QAction::triggered, this, &TForm1::Cancel1Click);
  connect(ui->ROM1, &QAction::triggered, this, &TForm1::ROM1Click);
  connect(ui->SRAM1, &QAction::triggered, this, &TForm1::SRAM1Click);
  connect(ui->Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
  connect(ui->About1, &QAction::triggered, this, &TForm1::About1Click);
  connect(ui->Verify1, &QAction::triggered, this, &TForm1::Verify1Click);
  connect(ui->BlockMap1, &QAction::triggered, this, &TForm1::BlockMap1Click);
  connect(ui->Restore1, &QAction::triggered, this, &TForm1::Restore1Click);
  connect(ui->TestLink1, &QAction::triggered, this, &TForm1::TestLink1Click);
}

TForm1::~TForm1() = default;

void TForm1::BitBtn1Click() {
  RunCommand(RunDetect);
}
void TForm1::BitBtn2Click() {
  RunCommand(RunDump);
}
void TForm1::BitBtn3Click() {
  RunCommand(RunProgram);
}
void TForm1::BitBtn4Click() {
  RunCommand(RunErase);
}
void TForm1::BitBtn5Click() {
  CancelRequested = true;
}

// A menu item runs its button's handler as a click would, whatever the button's state
// (a disabled Qt button ignores click()).
void TForm1::Detect1Click() {
  BitBtn1Click();
}
void TForm1::Read1Click() {
  BitBtn2Click();
}
void TForm1::Write1Click() {
  BitBtn3Click();
}
void TForm1::Erase1Click() {
  BitBtn4Click();
}
void TForm1::Cancel1Click() {
  BitBtn5Click();
}

void TForm1::ROM1Click() {
  ui->RadioGroup1Rom->setChecked(true);
}
void TForm1::SRAM1Click() {
  ui->RadioGroup1Sram->setChecked(true);
}

void TForm1::Exit1Click() {
  close();
}

void TForm1::About1Click() {
  QMessageBox box(QMessageBox::NoIcon, "About", "Orvane Software", QMessageBox::Ok, this);
  box.exec();
}

// It has no button of its own: the item runs the command itself, asking for the file as Write
// does, on the memory the radio group selects.
void TForm1::Verify1Click() {
  RunCommand(RunVerify);
}

void TForm1::BlockMap1Click() {
  if (!mapped_)
    return;
  if (!block_map_) {
    block_map_ = new BlockMapWindow(this);
    // Beside the main window, which keeps its place and size.
    block_map_->move(frameGeometry().topRight() + QPoint(8, 0));
    block_map_->Show(*mapped_, mapped_memory_);
  }
  block_map_->show();
  block_map_->raise();
}

void TForm1::Restore1Click() {
  RunCommand(RunRestore);
}

// No button either; it asks for nothing and tests with its default rounds and address.
void TForm1::TestLink1Click() {
  RunCommand(RunLinkTest);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    close_requested_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::RunCommand(CommandResult (*command)(CommandContext&)) {
  // A click queued before the busy state took hold reaches here from the running command's
  // event pump: commands never overlap, so it does nothing.
  if (running_)
    return;
  running_ = true;
  try {
    command(context_);
  } catch (const std::exception& error) {
    // The command has already put the window back to idle; the standard error box reports
    // what stopped it, and the window goes on.
    QMessageBox::critical(this, QCoreApplication::applicationName(),
                          QString::fromStdString(error.what()));
  } catch (...) {
    QMessageBox::critical(this, QCoreApplication::applicationName(), QString());
  }
  running_ = false;
  if (form::HasBlockMap(context_.report)) {
    mapped_ = context_.report;
    mapped_memory_ = console_->OperationType();
    ui->BlockMap1->setEnabled(true);
    if (block_map_)
      block_map_->Show(*mapped_, mapped_memory_);
  }
  if (close_requested_) {
    close_requested_ = false;
    close();
  }
}

}  // namespace orvane
