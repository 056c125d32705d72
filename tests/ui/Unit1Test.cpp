#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <cstring>

#include "commands/CancelRequested.h"
#include "link/Codes.h"
#include "tests/ui/WindowFixture.h"
#include "ui/PaintPacer.h"

using orvane::testing::OnNextModal;
using orvane::testing::WindowFixture;

namespace {

// The controls that the busy and idle states switch, and whether each is enabled when busy.
struct Switched {
  const char* name;
  bool busy_enabled;
};
constexpr Switched kSwitched[] = {
    {"BitBtn1", false}, {"BitBtn2", false},   {"BitBtn3", false},     {"BitBtn4", false},
    {"BitBtn5", true},  {"ComboBox1", false}, {"RadioGroup1", false}, {"Detect1", false},
    {"Read1", false},   {"Write1", false},    {"Erase1", false},      {"Cancel1", true},
    {"ROM1", false},    {"SRAM1", false},
};

bool IsEnabled(const WindowFixture& f, const char* name) {
  if (auto* widget = f.form->findChild<QWidget*>(name))
    return widget->isEnabled();
  return f.Item(name).isEnabled();
}

// Names the controls whose enabled state is not the one the state gives.
QStringList OffState(const WindowFixture& f, bool busy) {
  QStringList wrong;
  for (const auto& control : kSwitched) {
    if (IsEnabled(f, control.name) != (busy ? control.busy_enabled : !control.busy_enabled)) {
      wrong << control.name;
    }
  }
  return wrong;
}

// The log after `lines`, as the log pane holds them.
QString Lines(const QStringList& lines) {
  return lines.join('\n');
}

QStringList ReadLines(const QString& path) {
  return {"Reading...",     "Save file: " + path,
          "Time: 00:00:00", "Read size 8192 is done.",
          "Time: 00:00:00", ""};
}

void SetTitleBlock(orvane::Cartridge& cartridge, const std::string& bytes) {
  std::vector<std::uint8_t> rom(cartridge.rom().begin(), cartridge.rom().end());
  std::memcpy(rom.data() + orvane::TitleAddress, bytes.data(), bytes.size());
  cartridge.LoadRom(rom);
}

// An image file of `size` bytes, chosen for the next Write, which goes to the SRAM.
void WriteSramImage(WindowFixture& f, int size) {
  const QString image = f.folder.filePath("image.ram");
  QFile file(image);
  if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'x')) != size) {
    qFatal("cannot write %s", qPrintable(image));
  }
  f.open_path = image.toStdString();
  f.Item("SRAM1").trigger();
}

// Records what a status panel shows at each of its paints.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(orvane::StatusPanel& panel) : panel_(panel) {
    panel.installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      painted << panel_.text();
    return false;
  }
  QStringList painted;

 private:
  orvane::StatusPanel& panel_;
};

QColor CenterColor(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

class Unit1Test : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Log times read the same everywhere.
    qputenv("TZ", "UTC");
    tzset();
  }

  void InitialState() {
    WindowFixture f;
    QCOMPARE(f.form->windowTitle(), QString("Orvane"));
    for (int n = 1; n <= 5; ++n)
      QVERIFY(f.Button(n).isEnabled());
    QVERIFY(!f.Item("Cancel1").isEnabled());
    for (const char* item : {"Detect1", "Read1", "Write1", "Erase1", "ROM1", "SRAM1", "Exit1"}) {
      QVERIFY2(f.Item(item).isEnabled(), item);
    }
    QVERIFY(f.Control<QRadioButton>("RadioGroup1Rom").isChecked());
    QVERIFY(!f.Control<QRadioButton>("RadioGroup1Sram").isChecked());
    QVERIFY(f.Control<QCheckBox>("CheckBox1").isChecked());
    auto& sizes = f.Control<QComboBox>("ComboBox1");
    QCOMPARE(sizes.currentText(), QString("8192"));
    QStringList items;
    for (int i = 0; i < sizes.count(); ++i)
      items << sizes.itemText(i);
    QCOMPARE(items, QString("8192 16384 32768 65536 131072 262144 524288 1048576 2097152 "
                            "4194304 8388608")
                        .split(' '));
    QCOMPARE(f.Control<QLabel>("Label3").text(), QString());
    QCOMPARE(f.Log(), QString());
    QCOMPARE(f.Panel().text(), QString());
    QCOMPARE(f.Progress(), 0);
    // Nothing is opened before the first command.
    QCOMPARE(f.transport->opens(), 0);
    // Cancel at start changes nothing visible.
    f.Button(5).click();
    QVERIFY(f.Button(5).isEnabled());
    QCOMPARE(f.Log(), QString());
  }

  void Layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    const std::pair<const char*, QRect> controls[] = {
        {"Image1", {432, 2, 75, 77}},
        {"ProgressBar1", {8, 288, 513, 24}},
        {"Memo1", {8, 136, 513, 145}},
        {"ComboBox1", {88, 36, 145, 21}},
        {"BitBtn1", {8, 88, 97, 33}},
        {"BitBtn2", {112, 88, 97, 33}},
        {"BitBtn3", {216, 88, 97, 33}},
        {"BitBtn4", {320, 88, 97, 33}},
        {"BitBtn5", {424, 88, 97, 33}},
        {"RadioGroup1", {304, 8, 97, 65}},
        {"CheckBox1", {24, 64, 97, 17}},
        {"StatusBar1", {0, 314, 529, 19}},
        // Labels keep their place and height; their width is their text's (at least the
        // designed one).
        {"Label1", {24, 16, 57, 13}},
        {"Label2", {24, 40, 52, 13}},
        {"Label3", {96, 16, 0, 13}},
    };
    for (const auto& [name, geometry] : controls)
      QTest::newRow(name) << name << geometry;
  }

  void Layout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    WindowFixture f;
    // Client coordinates start below the menu bar.
    const QWidget& client = *f.form->centralWidget();
    QCOMPARE(client.pos(), QPoint(0, f.form->menuBar()->height()));
    auto& control = f.Control<QWidget>(name.toLatin1().constData());
    const QRect placed(control.mapTo(f.form.get(), QPoint(0, 0)) - client.pos(), control.size());
    if (auto* label = qobject_cast<QLabel*>(&control); label && name != "Image1") {
      QCOMPARE(placed.topLeft(), geometry.topLeft());
      QCOMPARE(placed.height(), geometry.height());
      QVERIFY(placed.width() >= geometry.width());
      QVERIFY(placed.width() >= label->fontMetrics().horizontalAdvance(label->text()));
    } else {
      QCOMPARE(placed, geometry);
    }
  }

  void Window() {
    WindowFixture f;
    QTRY_VERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // A fixed 529 x 333 client area below the menu bar.
    QCOMPARE(f.form->size(), QSize(529, f.form->menuBar()->height() + 333));
    QCOMPARE(f.form->minimumSize(), f.form->maximumSize());
    const Qt::WindowFlags flags = f.form->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!f.form->windowIcon().isNull());
    QCOMPARE(f.Control<QLabel>("Image1").pixmap().size(), QSize(75, 77));

    // Tab order, among the controls that take focus.
    const QStringList order = {"Memo1",   "ComboBox1", "BitBtn1",        "BitBtn2",  "BitBtn3",
                               "BitBtn4", "BitBtn5",   "RadioGroup1Rom", "CheckBox1"};
    QStringList chain;
    QWidget* widget = &f.Control<QWidget>("Memo1");
    do {
      if (order.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
        chain << widget->objectName();
      }
      widget = widget->nextInFocusChain();
    } while (widget != &f.Control<QWidget>("Memo1"));
    QCOMPARE(chain, order);

    // Captions and fonts of the buttons.
    const std::pair<const char*, QColor> buttons[] = {{"Detect", Qt::black},
                                                      {"Read", QColor(0, 128, 0)},
                                                      {"Write", QColor(255, 0, 0)},
                                                      {"Erase", Qt::white},
                                                      {"Cancel", QColor(128, 0, 128)}};
    for (int n = 1; n <= 5; ++n) {
      QPushButton& button = f.Button(n);
      QCOMPARE(button.text(), QString(buttons[n - 1].first));
      QVERIFY(button.font().bold());
      QCOMPARE(button.palette().color(QPalette::Active, QPalette::ButtonText),
               buttons[n - 1].second);
    }
    QCOMPARE(f.Control<QGroupBox>("RadioGroup1").title(), QString("Operation type:"));
    QVERIFY(f.Control<QPlainTextEdit>("Memo1").isReadOnly());

    // The status panel shows the longest count in full.
    QVERIFY(f.Panel().width() >= 50);
    QVERIFY(f.Panel().width() >= f.Panel().fontMetrics().horizontalAdvance("8388608 bytes"));
  }

  void Menus() {
    WindowFixture f;
    auto names = [](const QList<QAction*>& actions) {
      QStringList list;
      for (QAction* action : actions) {
        list << (action->menu() ? action->menu()->objectName() : action->objectName());
      }
      return list;
    };
    QMenuBar& bar = *f.form->menuBar();
    QCOMPARE(bar.objectName(), QString("MainMenu1"));
    QCOMPARE(names(bar.actions()), QStringList({"File1", "Edit1", "About1"}));
    QCOMPARE(f.Item("About1").text(), QString("About"));
    QVERIFY(!f.Item("About1").menu());
    QCOMPARE(names(f.Control<QMenu>("File1").actions()),
             QStringList({"ROM1", "SRAM1", "N1", "Exit1"}));
    QVERIFY(f.Item("N1").isSeparator());
    QCOMPARE(names(f.Control<QMenu>("Edit1").actions()),
             QStringList({"Detect1", "Read1", "Write1", "Erase1", "Cancel1"}));
    QCOMPARE(f.Control<QMenu>("File1").title(), QString("File"));
    QCOMPARE(f.Control<QMenu>("Edit1").title(), QString("Edit"));
  }

  // A whole Read of 8192 bytes: what the window shows between blocks and at the end.
  void ReadOf8192() {
    WindowFixture f;
    QStringList seen;
    QStringList busy_faults;
    f.AtEachPump([&](int) {
      seen << QString("%1 %2").arg(f.Progress()).arg(f.Panel().text());
      busy_faults << OffState(f, true);
    });
    f.Button(2).click();
    f.AtEachPump(nullptr);

    QCOMPARE(seen, QStringList({"0 0 bytes", "25 2048 bytes", "50 4096 bytes", "75 6144 bytes"}));
    QCOMPARE(busy_faults, QStringList());
    QCOMPARE(f.Progress(), 100);
    QCOMPARE(f.Panel().text(), QString());
    QCOMPARE(f.Control<QLabel>("Label3").text(), QString("ORVANE DEMO CART"));
    QCOMPARE(f.proposed_names, std::vector<std::string>{"ORVANE DEMO CART.vb"});
    QCOMPARE(f.Log(), Lines(ReadLines(QString::fromStdString(f.save_path))));
    QCOMPARE(QFile(QString::fromStdString(f.save_path)).size(), 8192);
    QCOMPARE(OffState(f, false), QStringList());
    // The last painted values are the last set: nothing stays held back.
    QTRY_VERIFY(f.Control<QProgressBar>("ProgressBar1").updatesEnabled());
    QTRY_VERIFY(f.Panel().updatesEnabled());
  }

  void EditItemsRunTheirButtons() {
    WindowFixture f;
    // Whatever the button's state: a disabled button would not take click().
    f.Button(1).setEnabled(false);
    f.Item("Detect1").trigger();
    QCOMPARE(f.Log(), QString("Orvane is present!\n"));
    QCOMPARE(OffState(f, false), QStringList());

    f.Control<QPlainTextEdit>("Memo1").clear();
    f.Item("Read1").trigger();
    QVERIFY(f.Log().contains("Read size 8192 is done."));

    // Write (SRAM, no erase first) of the file just read.
    f.Item("SRAM1").trigger();
    f.Control<QCheckBox>("CheckBox1").setChecked(false);
    f.open_path = f.save_path;
    f.Item("Write1").trigger();
    QVERIFY(f.Log().contains("Write size 8192 is done."));

    f.Item("Erase1").trigger();
    QVERIFY(f.Log().endsWith("Erasing...\nErasing is done.\n"));
    QCOMPARE(f.Progress(), 100);
  }

  void CancelStopsARead_data() {
    QTest::addColumn<bool>("from_menu");
    QTest::newRow("button") << false;
    QTest::newRow("Edit > Cancel") << true;
  }

  void CancelStopsARead() {
    QFETCH(bool, from_menu);
    WindowFixture f;
    f.AtEachPump([&](int pump) {
      if (pump != 1)
        return;
      if (from_menu) {
        f.Item("Cancel1").trigger();
      } else {
        f.Button(5).click();
      }
    });
    f.Button(2).click();
    f.AtEachPump(nullptr);
    // The pass whose pump saw the cancel still reads its block.
    QVERIFY2(f.Log().contains("Read size 2048 is done."), qPrintable(f.Log()));
    QCOMPARE(QFile(QString::fromStdString(f.save_path)).size(), 2048);
    QCOMPARE(OffState(f, false), QStringList());
  }

  void FileItemsSelectTheOperationType() {
    WindowFixture f;
    f.Item("SRAM1").trigger();
    QVERIFY(f.Control<QRadioButton>("RadioGroup1Sram").isChecked());
    f.Button(2).click();
    f.Item("ROM1").trigger();
    QVERIFY(f.Control<QRadioButton>("RadioGroup1Rom").isChecked());
    f.Button(2).click();
    QCOMPARE(f.proposed_names,
             (std::vector<std::string>{"ORVANE DEMO CART.ram", "ORVANE DEMO CART.vb"}));
  }

  void AboutLeavesTheWindowAsItWas() {
    WindowFixture f;
    f.Button(1).click();
    const QString log = f.Log();
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::Critical;
    QMessageBox::StandardButtons buttons;
    OnNextModal([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      text = box.text();
      title = box.windowTitle();
      icon = box.icon();
      buttons = box.standardButtons();
      box.button(QMessageBox::Ok)->click();
    });
    f.Item("About1").trigger();
    QCOMPARE(text, QString("Orvane Software"));
    QCOMPARE(title, QString("About"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(f.Log(), log);
    QCOMPARE(OffState(f, false), QStringList());
    QVERIFY(f.form->isVisible());
  }

  void ClosingDuringACommandWaitsForItsEnd_data() {
    QTest::addColumn<bool>("from_menu");
    QTest::newRow("File > Exit") << true;
    QTest::newRow("close box") << false;
  }

  void ClosingDuringACommandWaitsForItsEnd() {
    QFETCH(bool, from_menu);
    WindowFixture f;
    QList<bool> visible;
    f.AtEachPump([&](int pump) {
      if (pump == 1) {
        if (from_menu) {
          f.Item("Exit1").trigger();
        } else {
          f.form->close();
        }
      }
      visible << f.form->isVisible();
    });
    f.Button(2).click();
    f.AtEachPump(nullptr);
    QCOMPARE(visible, QList<bool>({true, true, true, true}));
    QVERIFY(f.Log().contains("Read size 8192 is done."));
    QVERIFY(!f.form->isVisible());
  }

  void ExitWithNoCommandCloses() {
    WindowFixture f;
    f.Item("Exit1").trigger();
    QVERIFY(!f.form->isVisible());
  }

  void ADumpSizeThatIsNoNumberShowsTheErrorBox() {
    WindowFixture f;
    f.Control<QComboBox>("ComboBox1").setEditText("abc");
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    OnNextModal([&](QWidget& modal) {
      auto& box = dynamic_cast<QMessageBox&>(modal);
      text = box.text();
      title = box.windowTitle();
      icon = box.icon();
      box.accept();
    });
    f.Button(2).click();
    QCOMPARE(text, QString("'abc' is not a valid integer value"));
    QCOMPARE(title, QCoreApplication::applicationName());
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(OffState(f, false), QStringList());
    QCOMPARE(f.transport->opens(), 0);
    QCOMPARE(f.Log(), QString());
    // And the window goes on.
    f.Control<QComboBox>("ComboBox1").setEditText("8192");
    f.Button(2).click();
    QVERIFY(f.Log().contains("Read size 8192 is done."));
  }

  void AutoEraseChangedDuringAWriteCountsAtTheNext() {
    WindowFixture f;
    WriteSramImage(f, 8192);
    auto& auto_erase = f.Control<QCheckBox>("CheckBox1");
    auto_erase.setChecked(false);
    bool clickable = false;
    f.AtEachPump([&](int pump) {
      if (pump != 1)
        return;
      clickable = auto_erase.isEnabled();
      QTest::mouseClick(&auto_erase, Qt::LeftButton);
    });
    f.Button(3).click();
    f.AtEachPump(nullptr);
    QVERIFY(clickable);
    QVERIFY(auto_erase.isChecked());
    QVERIFY(!f.Log().contains("Erasing..."));
    QVERIFY(f.Log().contains("Write size 8192 is done."));

    f.Control<QPlainTextEdit>("Memo1").clear();
    f.Button(3).click();
    QVERIFY2(f.Log().startsWith("Open file: " + QString::fromStdString(*f.open_path) +
                                "\nTime is 00:00:00\nErasing...\nErasing is done.\n\nWriting..."),
             qPrintable(f.Log()));
  }

  // The bar shows each command's colour exactly.
  void ProgressColours() {
    WindowFixture f;
    WriteSramImage(f, 2048);
    f.Control<QCheckBox>("CheckBox1").setChecked(false);
    auto& bar = f.Control<QProgressBar>("ProgressBar1");
    const std::pair<QPushButton*, QColor> commands[] = {
        {&f.Button(2), QColor(0x00, 0x80, 0x00)},
        {&f.Button(3), QColor(0xFF, 0x00, 0x00)},
        {&f.Button(4), QColor(0xFF, 0xFF, 0xFF)},
    };
    for (const auto& [button, colour] : commands) {
      button->click();
      QCOMPARE(bar.value(), 100);
      QTRY_VERIFY(bar.updatesEnabled());
      QCOMPARE(CenterColor(bar), colour);
    }
  }

  // A change paints at the next pass of the event loop; changes within the interval after
  // that paint wait for its end and paint once, showing the last value set.
  void PaintsArePacedAndShowTheLastValue() {
    QWidget window;
    orvane::StatusPanel panel(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintRecorder recorder(panel);
    orvane::PaintPacer pacer(std::chrono::milliseconds(1500));
    auto set = [&](const char* text) {
      pacer.BeforeChange(panel);
      panel.setText(text);
      QCOMPARE(panel.text(), QString(text));  // the value is set at once
      QCoreApplication::processEvents();
    };
    set("0 bytes");
    QTRY_COMPARE(recorder.painted, QStringList({"0 bytes"}));
    set("2048 bytes");
    set("4096 bytes");
    QCOMPARE(recorder.painted, QStringList({"0 bytes"}));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.painted, QStringList({"0 bytes", "4096 bytes"}), 5000);
  }

  // The title is cartridge data: it is shown as the characters it holds, never as markup.
  void TitleIsPlainText() {
    WindowFixture f;
    SetTitleBlock(*f.cartridge, "<b>BOLD</b>&amp;    ");
    f.Button(1).click();
    auto& title = f.Control<QLabel>("Label3");
    QCOMPARE(title.text(), QString("<b>BOLD</b>&amp;"));
    QCOMPARE(title.textFormat(), Qt::PlainText);
    QVERIFY(title.width() >= title.fontMetrics().horizontalAdvance(title.text()));
  }

  // The standard save dialog asks before it replaces a file, and a "No" keeps the file.
  void SaveDialogAsksBeforeOverwriting() {
    QTemporaryDir folder;
    const QString existing = folder.filePath("kept.vb");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    QString question;
    bool still_open = false;
    bool confirms = false;
    OnNextModal([&](QWidget& modal) {
      auto& dialog = dynamic_cast<QFileDialog&>(modal);
      confirms = dialog.objectName() == "SaveDialog1" &&
                 dialog.acceptMode() == QFileDialog::AcceptSave &&
                 !dialog.testOption(QFileDialog::DontConfirmOverwrite);
      dialog.setDirectory(folder.path());
      dialog.selectFile(existing);
      OnNextModal([&](QWidget& asking) {
        auto& box = dynamic_cast<QMessageBox&>(asking);
        question = box.text();
        box.button(QMessageBox::No)->click();
      });
      static_cast<QDialog&>(dialog).accept();  // as the Save button does
      still_open = dialog.isVisible();
      dialog.reject();
    });
    QWidget parent;
    const auto chosen = orvane::StandardFileDialogs().save(&parent, "proposed.vb");
    QVERIFY(confirms);
    QVERIFY2(question.contains("kept.vb"), qPrintable(question));
    QVERIFY(still_open);
    QVERIFY(!chosen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
  }
};

QTEST_MAIN(Unit1Test)
#include "Unit1Test.moc"
