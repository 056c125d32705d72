#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <array>
#include <cstring>

#include "commands/CancelRequested.h"
#include "link/Codes.h"
#include "map/BlockMap.h"
#include "tests/ui/WindowFixture.h"
#include "ui/BlockMapWindow.h"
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
    {"ROM1", false},    {"SRAM1", false},     {"Verify1", false},     {"TestLink1", false},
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

// An image file of `size` bytes that do not repeat within a block, chosen for the next Write
// or Verify.
QByteArray ChooseImage(WindowFixture& f, int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  const QString image = f.folder.filePath("image.bin");
  QFile file(image);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size) {
    qFatal("cannot write %s", qPrintable(image));
  }
  f.open_path = image.toStdString();
  return bytes;
}

// An image file of `size` bytes, chosen for the next Write, which goes to the SRAM.
void WriteSramImage(WindowFixture& f, int size) {
  ChooseImage(f, size);
  f.Item("SRAM1").trigger();
}

QByteArray Bytes(std::span<const std::uint8_t> memory) {
  return QByteArray(reinterpret_cast<const char*>(memory.data()),
                    static_cast<qsizetype>(memory.size()));
}

// CRC-32 as zlib and PNG define it (reflected, polynomial 0xEDB88320).
QString Crc32(const QByteArray& bytes) {
  static const auto table = [] {
    std::array<quint32, 256> entries{};
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int bit = 0; bit < 8; ++bit)
        c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
    return entries;
  }();
  quint32 crc = 0xFFFFFFFFu;
  for (const char byte : bytes)
    crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
  return QString("%1").arg(crc ^ 0xFFFFFFFFu, 8, 16, QChar('0'));
}

// The lines that give the sums of `bytes`, computed here apart from the program's own sums.
QStringList SumLines(const QByteArray& bytes) {
  return {"CRC32: " + Crc32(bytes),
          "SHA-256: " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
}

// Runs Edit > Verify on a cleared log; names the controls not in the busy state at a block.
QStringList VerifyFromTheMenu(WindowFixture& f) {
  f.Control<QPlainTextEdit>("Memo1").clear();
  QStringList busy_faults;
  f.AtEachPump([&](int) { busy_faults << OffState(f, true); });
  f.Item("Verify1").trigger();
  f.AtEachPump(nullptr);
  return busy_faults;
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
    for (const char* item : {"Detect1", "Read1", "Write1", "Erase1", "Verify1", "TestLink1", "ROM1",
                             "SRAM1", "Exit1"}) {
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
    // At its designed place, a fixed 529 x 333 client area below the menu bar.
    QCOMPARE(f.form->pos(), QPoint(387, 312));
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
             QStringList({"ROM1", "SRAM1", "N1", "BackupRom1", "Restore1", "N2", "Exit1"}));
    QVERIFY(f.Item("N1").isSeparator());
    QVERIFY(f.Item("N2").isSeparator());
    QCOMPARE(f.Item("BackupRom1").text(), QString("Back up ROM before changes"));
    QVERIFY(f.Item("BackupRom1").isCheckable());
    QVERIFY(!f.Item("BackupRom1").isChecked());
    QCOMPARE(f.Item("Restore1").text(), QString("Restore backup..."));
    QVERIFY(!f.Item("Restore1").isCheckable());
    QCOMPARE(names(f.Control<QMenu>("Edit1").actions()),
             QStringList({"Detect1", "Read1", "Write1", "Erase1", "Verify1", "TestLink1", "Cancel1",
                          "BlockMap1", "N3", "ReadTwice1", "Queue1"}));
    QCOMPARE(f.Item("Verify1").text(), QString("Verify"));
    QCOMPARE(f.Item("TestLink1").text(), QString("Test link"));
    QVERIFY(f.Item("N3").isSeparator());
    QCOMPARE(f.Item("ReadTwice1").text(), QString("Read twice"));
    QVERIFY(f.Item("ReadTwice1").isCheckable());
    QVERIFY(!f.Item("ReadTwice1").isChecked());
    // Unchecked at start; each choice turns the check over.
    QAction& queue = f.Item("Queue1");
    QCOMPARE(queue.text(), QString("Queue transfers"));
    QVERIFY(queue.isCheckable());
    QVERIFY(!queue.isChecked());
    queue.trigger();
    QVERIFY(queue.isChecked());
    queue.trigger();
    QVERIFY(!queue.isChecked());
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

  // Each Edit item runs its button's handler whatever the button's state: a disabled Qt button
  // would ignore click(). On the SRAM, so that Write and Erase are short.
  void EditItemsRunTheirButtons_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("log_end");
    QTest::newRow("Detect") << "Detect1" << 1 << "Orvane is present!\n";
    QTest::newRow("Read") << "Read1" << 2 << "Read size 8192 is done.\nTime: 00:00:00\n";
    QTest::newRow("Write") << "Write1" << 3 << "Write size 2048 is done.\nTime is 00:00:00\n";
    QTest::newRow("Erase") << "Erase1" << 4 << "Erasing...\nErasing is done.\n";
  }

  void EditItemsRunTheirButtons() {
    QFETCH(QString, item);
    QFETCH(int, button);
    QFETCH(QString, log_end);
    WindowFixture f;
    WriteSramImage(f, 2048);
    f.Control<QCheckBox>("CheckBox1").setChecked(false);
    f.Button(button).setEnabled(false);
    f.Item(item.toLatin1().constData()).trigger();
    QVERIFY2(f.Log().endsWith(log_end), qPrintable(f.Log()));
    QCOMPARE(OffState(f, false), QStringList());
  }

  void EditCancelRunsTheCancelButtonsHandler() {
    WindowFixture f;
    f.Button(5).setEnabled(false);
    f.Item("Cancel1").setEnabled(true);
    orvane::CancelRequested = false;
    f.Item("Cancel1").trigger();
    QVERIFY(orvane::CancelRequested);
    QCOMPARE(f.Log(), QString());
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
    // About is an item of the menu bar itself: a click on it shows the box.
    QMenuBar& bar = *f.form->menuBar();
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(&f.Item("About1")).center());
    QCOMPARE(text, QString("Orvane Software"));
    QCOMPARE(title, QString("About"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(f.Log(), log);
    QCOMPARE(OffState(f, false), QStringList());
    QVERIFY(f.form->isVisible());
  }

  // A click that reached the event queue before the busy state took hold arrives at a handler
  // from the running command's event pump: it starts nothing, so commands never overlap.
  void AClickQueuedDuringACommandDoesNothing_data() {
    QTest::addColumn<QString>("handler");
    for (const char* handler : {"BitBtn1Click", "BitBtn2Click", "BitBtn3Click", "BitBtn4Click",
                                "Verify1Click", "TestLink1Click"}) {
      QTest::newRow(handler) << QString(handler);
    }
  }

  void AClickQueuedDuringACommandDoesNothing() {
    QFETCH(QString, handler);
    WindowFixture f;
    ChooseImage(f, 4096);
    f.AtEachPump([&](int pump) {
      if (pump == 1) {
        QMetaObject::invokeMethod(f.form.get(), qPrintable(handler), Qt::QueuedConnection);
      }
    });
    f.Button(2).click();
    f.AtEachPump(nullptr);
    QCOMPARE(f.Log(), Lines(ReadLines(QString::fromStdString(f.save_path))));
    QCOMPARE(f.open_dialogs, 0);
    QCOMPARE(QFile(QString::fromStdString(f.save_path)).size(), 8192);
    QCOMPARE(OffState(f, false), QStringList());
    // The window takes the next click as usual.
    f.Button(1).click();
    QVERIFY2(f.Log().endsWith("Orvane is present!\n"), qPrintable(f.Log()));
  }

  // About during a command shows its box from the command's event pump; the command waits
  // there, busy, and goes on once the box is closed.
  void AboutDuringACommandHoldsItUntilClosed() {
    WindowFixture f;
    QString status_at_box;
    QString log_at_box;
    QStringList busy_faults;
    f.AtEachPump([&](int pump) {
      if (pump != 2)
        return;
      OnNextModal([&](QWidget& modal) {
        status_at_box = f.Panel().text();
        log_at_box = f.Log();
        busy_faults = OffState(f, true);
        dynamic_cast<QMessageBox&>(modal).button(QMessageBox::Ok)->click();
      });
      f.Item("About1").trigger();
    });
    f.Button(2).click();
    f.AtEachPump(nullptr);
    QCOMPARE(status_at_box, QString("2048 bytes"));
    QVERIFY2(!log_at_box.contains("Read size"), qPrintable(log_at_box));
    QCOMPARE(busy_faults, QStringList());
    QCOMPARE(f.Log(), Lines(ReadLines(QString::fromStdString(f.save_path))));
    QCOMPARE(QFile(QString::fromStdString(f.save_path)).size(), 8192);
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
    // The SRAM's backup comes before the erase.
    QVERIFY2(f.Log().startsWith("Open file: " + QString::fromStdString(*f.open_path) +
                                "\nTime is 00:00:00\nSRAM backup: "),
             qPrintable(f.Log()));
    QVERIFY2(f.Log().contains(".ram\nErasing...\nErasing is done.\n\nWriting..."),
             qPrintable(f.Log()));
  }

  // File > Back up ROM before changes is the console's input: checked (a click, as a user
  // toggles it), an erase keeps the whole ROM first; as the window starts, it does not.
  void BackupRomItemDrivesTheErase() {
    for (const bool checked : {false, true}) {
      WindowFixture f;
      const QByteArray rom = Bytes(f.cartridge->rom());
      if (checked)
        f.Item("BackupRom1").trigger();
      QCOMPARE(f.Item("BackupRom1").isChecked(), checked);
      f.Button(4).click();
      QVERIFY(f.Log().contains("Erasing is done."));
      const QStringList lines = f.Log().split('\n').filter(QRegularExpression("^ROM backup: "));
      QCOMPARE(lines.size(), checked ? 1 : 0);
      if (checked) {
        QFile backup(lines[0].mid(int(std::strlen("ROM backup: "))));
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(backup.readAll() == rom);
      }
    }
  }

  // File > Restore backup... asks for the backup in the backups folder and writes it back.
  void RestoreItemRestoresFromTheBackupsFolder() {
    WindowFixture f;
    f.Item("SRAM1").trigger();
    f.cartridge->WriteSram(0, std::vector<std::uint8_t>(orvane::SramSize, 0x5A));
    f.Button(4).click();
    const QStringList lines = f.Log().split('\n').filter(QRegularExpression("^SRAM backup: "));
    QCOMPARE(lines.size(), 1);
    QVERIFY(Bytes(f.cartridge->sram()) == QByteArray(orvane::SramSize, '\0'));

    f.Control<QPlainTextEdit>("Memo1").clear();
    f.open_path = lines[0].mid(int(std::strlen("SRAM backup: "))).toStdString();
    f.Item("Restore1").trigger();
    const std::string folder =
        qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/orvane/backups";
    QCOMPARE(f.backup_dialog_folders, std::vector<std::string>{folder});
    QVERIFY2(f.Log().contains("Verified 8192 bytes: the SRAM matches the file."),
             qPrintable(f.Log()));
    QVERIFY(Bytes(f.cartridge->sram()) == QByteArray(orvane::SramSize, '\x5A'));
  }

  // Edit > Read twice is the vote's input: off, a Read reads each block once; chosen, twice,
  // and a loose byte leaves the dump doubtful, said in the log. Chosen again, it is off.
  void ReadTwiceDrivesTheVote() {
    WindowFixture f;
    QAction& item = f.Item("ReadTwice1");
    const auto reads = [&f] { return f.transport->model().blocks_read(); };
    f.Button(2).click();
    QCOMPARE(reads(), std::size_t{5});  // the title, then four blocks
    QVERIFY(!f.Log().contains("Read twice"));

    item.trigger();
    QVERIFY(item.isChecked());
    f.Control<QPlainTextEdit>("Memo1").clear();
    f.Button(2).click();
    QCOMPARE(reads(), std::size_t{5 + 9});
    QVERIFY2(f.Log().contains("Read size 8192 is done.\nRead twice: every block read the same.\n"),
             qPrintable(f.Log()));

    f.transport->model().loose_rom_bytes = {0x1234};
    f.Control<QPlainTextEdit>("Memo1").clear();
    f.Item("Read1").trigger();
    QVERIFY2(f.Log().contains("Read size 8192 is done.\nVoted: 0x001000-0x0017FF\n"
                              "Unstable: 0x001234-0x001234\n"
                              "Doubtful: 1 byte had no majority of 5 reads.\n"),
             qPrintable(f.Log()));
    QCOMPARE(QFile(QString::fromStdString(f.save_path)).size(), 8192);

    item.trigger();
    QVERIFY(!item.isChecked());
    const std::size_t before = reads();
    f.Button(2).click();
    QCOMPARE(reads(), before + 5);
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

  // The panel shows the running count while a command runs, though the command sets a new one
  // before every pump. Each pump here outlasts the window's paint interval (a tenth of a
  // second), so a count is painted at least every second block; each painted is one set, in
  // order, and the last painted is the last set.
  void StatusPanelShowsTheCountDuringACommand() {
    WindowFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    f.Control<QComboBox>("ComboBox1").setEditText("16384");
    QCoreApplication::processEvents();
    PaintRecorder recorder(f.Panel());
    f.AtEachPump([](int) { QTest::qSleep(150); });
    f.Button(2).click();
    f.AtEachPump(nullptr);
    QStringList set;
    for (int n = 0; n < 16384; n += 2048)
      set << QString("%1 bytes").arg(n);
    set << "";
    QStringList during = recorder.painted;
    during.erase(std::unique(during.begin(), during.end()), during.end());
    QVERIFY2(during.size() >= 4, qPrintable(during.join(", ")));
    QTRY_COMPARE(recorder.painted.constLast(), QString());
    QStringList unseen = set;
    for (const QString& painted : recorder.painted) {
      const auto at = std::find(unseen.begin(), unseen.end(), painted);
      QVERIFY2(at != unseen.end(), qPrintable(painted + " out of order"));
      unseen.erase(unseen.begin(), at);
    }
  }

  // A change paints at the next pass of the event loop; changes within the interval after
  // that paint wait for its end and paint once, showing the last value set. The pacer's clock
  // is a virtual one: the interval passes when the test says so.
  void PaintsArePacedAndShowTheLastValue() {
    QWidget window;
    orvane::StatusPanel panel(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PaintRecorder recorder(panel);
    orvane::VirtualClock clock;
    const std::chrono::milliseconds interval(1500);
    orvane::PaintPacer pacer(interval, clock);
    auto set = [&](const char* text) {
      pacer.BeforeChange(panel);
      panel.setText(text);
      QCOMPARE(panel.text(), QString(text));  // the value is set at once
      QCoreApplication::processEvents();
    };
    set("0 bytes");
    QTRY_COMPARE(recorder.painted, QStringList({"0 bytes"}));
    clock.Sleep(std::chrono::milliseconds(100));
    set("2048 bytes");
    set("4096 bytes");
    clock.Sleep(interval - std::chrono::milliseconds(101));  // 1 ms short of the interval
    set("6144 bytes");
    QTest::qWait(20);
    QCOMPARE(recorder.painted, QStringList({"0 bytes"}));
    clock.Sleep(std::chrono::milliseconds(1));
    set("8192 bytes");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.painted, QStringList({"0 bytes", "8192 bytes"}), 1000);
    // The next interval counts from that paint.
    clock.Sleep(std::chrono::milliseconds(100));
    set("10240 bytes");
    clock.Sleep(interval - std::chrono::milliseconds(101));
    set("12288 bytes");
    QTest::qWait(20);
    QCOMPARE(recorder.painted, QStringList({"0 bytes", "8192 bytes"}));
    clock.Sleep(std::chrono::milliseconds(1));
    set("14336 bytes");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.painted,
                              QStringList({"0 bytes", "8192 bytes", "14336 bytes"}), 1000);
  }

  // A dump whose size is no multiple of the block passes 100 before its end (4097 bytes: 0,
  // 51, 102): the bar shows it full, not the value before.
  void ProgressEndsFullAfterAValueAbove100() {
    WindowFixture f;
    f.Control<QComboBox>("ComboBox1").setEditText("4097");
    QList<int> seen;
    f.AtEachPump([&](int) { seen << f.Progress(); });
    f.Button(2).click();
    f.AtEachPump(nullptr);
    QVERIFY2(f.Log().contains("Read size 6144 is done."), qPrintable(f.Log()));  // 3 blocks
    QCOMPARE(seen, QList<int>({0, 51, 100}));  // the third block's 102 shows as 100
    QCOMPARE(f.Progress(), 100);
    QTRY_VERIFY(f.Control<QProgressBar>("ProgressBar1").updatesEnabled());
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

  // Edit > Verify after a Write with Auto Erase, on the memory the radio group selects: it
  // holds, and the log gives the sums of what was read back.
  void VerifyAfterAWriteHolds_data() {
    QTest::addColumn<bool>("sram");
    QTest::addColumn<int>("compared");
    // 3000 bytes: the ROM holds the file again and again over the whole flash; the SRAM holds
    // it once, its last block partly.
    QTest::newRow("ROM") << false << 8388608;
    QTest::newRow("SRAM") << true << 3000;
  }

  void VerifyAfterAWriteHolds() {
    QFETCH(bool, sram);
    QFETCH(int, compared);
    WindowFixture f;
    ChooseImage(f, 3000);
    f.Item(sram ? "SRAM1" : "ROM1").trigger();
    f.Button(3).click();
    QVERIFY2(f.Log().contains("Erasing is done."), qPrintable(f.Log()));
    const int dialogs = f.open_dialogs;

    QCOMPARE(VerifyFromTheMenu(f), QStringList());
    QCOMPARE(f.open_dialogs, dialogs + 1);
    const QByteArray read = Bytes(sram ? f.cartridge->sram() : f.cartridge->rom()).first(compared);
    QCOMPARE(f.Log(), Lines(QStringList{"Verify file: " + QString::fromStdString(*f.open_path),
                                        "Verifying...",
                                        QString("Verified %1 bytes: the %2 matches the file.")
                                            .arg(compared)
                                            .arg(sram ? "SRAM" : "ROM")} +
                            SumLines(read) + QStringList{""}));
    QCOMPARE(f.Progress(), 100);
    QCOMPARE(f.Panel().text(), QString());
    QCOMPARE(OffState(f, false), QStringList());
    auto& bar = f.Control<QProgressBar>("ProgressBar1");
    QTRY_VERIFY(bar.updatesEnabled());
    QCOMPARE(CenterColor(bar), QColor(0x00, 0x00, 0xFF));
  }

  // A cartridge that does not hold the file: the count of differing bytes and the first
  // address that differs. In the SRAM only the file's own bytes count.
  void VerifyReportsAChangedSram() {
    WindowFixture f;
    WriteSramImage(f, 3000);
    f.Button(3).click();
    for (const std::uint32_t address : {2999u, 1234u, 1235u, 3000u}) {
      const std::uint8_t changed = static_cast<std::uint8_t>(~f.cartridge->sram()[address]);
      f.cartridge->WriteSram(address, std::span(&changed, 1));
    }
    QCOMPARE(VerifyFromTheMenu(f), QStringList());
    QCOMPARE(f.Log(), Lines(QStringList{"Verify file: " + QString::fromStdString(*f.open_path),
                                        "Verifying...",
                                        "Verify failed: 3 of 3000 bytes differ, the first at "
                                        "0x0004D2."} +
                            SumLines(Bytes(f.cartridge->sram()).first(3000)) + QStringList{""}));
    QCOMPARE(OffState(f, false), QStringList());
  }

  // Written without Auto Erase over the programmed flash, which can only lose bits: the ROM
  // holds the file ANDed into what was there.
  void VerifyReportsAWriteWithoutErase() {
    WindowFixture f;
    const QByteArray image = ChooseImage(f, 8192);
    const QByteArray before = Bytes(f.cartridge->rom());
    f.Control<QCheckBox>("CheckBox1").setChecked(false);
    f.Button(3).click();
    QVERIFY2(!f.Log().contains("Erasing..."), qPrintable(f.Log()));

    qsizetype differing = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < before.size(); ++i) {
      const char wanted = image[i % image.size()];
      if ((before[i] & wanted) == wanted)
        continue;
      if (first < 0)
        first = i;
      ++differing;
    }
    QVERIFY(differing > 0);
    QCOMPARE(VerifyFromTheMenu(f), QStringList());
    QCOMPARE(
        f.Log(),
        Lines(QStringList{"Verify file: " + QString::fromStdString(*f.open_path), "Verifying...",
                          QString("Verify failed: %1 of 8388608 bytes differ, the first at "
                                  "0x%2.")
                              .arg(differing)
                              .arg(QString::number(first, 16).toUpper().rightJustified(6, '0'))} +
              SumLines(Bytes(f.cartridge->rom())) + QStringList{""}));
  }

  // Edit > Block map: enabled by the first Verify, a window of its own that names the cell
  // under the pointer, shows a clicked cell's hex diff and follows the next Verify.
  void BlockMapAfterVerify() {
    WindowFixture f;
    QVERIFY(!f.Item("BlockMap1").isEnabled());
    f.open_path.reset();
    VerifyFromTheMenu(f);
    QVERIFY(!f.Item("BlockMap1").isEnabled());

    // The file is the cartridge but for one byte in block 5.
    QByteArray image = Bytes(f.cartridge->rom());
    image[0x2800 + 0x13] = static_cast<char>(image[0x2800 + 0x13] ^ 0x01);
    const QString path = f.folder.filePath("image.vb");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();
    f.open_path = path.toStdString();
    const QSize main_size = f.form->size();
    VerifyFromTheMenu(f);
    QVERIFY(f.Item("BlockMap1").isEnabled());
    QVERIFY(!f.form->block_map());
    f.Item("BlockMap1").trigger();
    orvane::BlockMapWindow* window = f.form->block_map();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QVERIFY(!window->isModal());
    QCOMPARE(f.form->size(), main_size);
    QCOMPARE(window->windowTitle(), QString("Block map - ROM: image.vb"));

    const orvane::map::BlockMap described(orvane::CommandReport{}, orvane::Memory::Rom);
    const auto center = [&](std::size_t cell) {
      const orvane::map::Box box = described.CellBox(cell);
      return QPoint(box.left + box.width / 2, box.top + box.height / 2);
    };
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
      QMouseEvent event(type, at, window->view().mapToGlobal(at), button, button, Qt::NoModifier);
      QApplication::sendEvent(&window->view(), &event);
    };
    const auto color_at = [&](std::size_t cell) {
      return window->view().grab().toImage().pixelColor(center(cell));
    };
    const auto rgb = [](orvane::map::CellState state, int differing) {
      const orvane::map::Rgb c = orvane::map::CellColor(state, differing);
      return QColor(c.red, c.green, c.blue);
    };
    QCOMPARE(color_at(5), rgb(orvane::map::CellState::Different, 1));
    QCOMPARE(color_at(6), rgb(orvane::map::CellState::Equal, 0));

    const struct {
      std::size_t cell;
      const char* hover;
    } hovers[] = {
        {5, "0x002800-0x002FFF: 1 byte differs"},
        {4095, "0x7FF800-0x7FFFFF: 0 bytes differ"},
        {0, "0x000000-0x0007FF: 0 bytes differ"},
    };
    for (const auto& h : hovers) {
      send(QEvent::MouseMove, center(h.cell), Qt::NoButton);
      QCOMPARE(window->hover().text(), QString(h.hover));
    }
    send(QEvent::MouseMove, QPoint(1, 1), Qt::NoButton);
    QCOMPARE(window->hover().text(), QString::fromUtf8(orvane::form::kMapHint.data()));

    send(QEvent::MouseButtonPress, center(5), Qt::LeftButton);
    const QStringList rows = window->diff().toPlainText().split('\n');
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QString("0x002800-0x002FFF: 1 byte differs"));
    QVERIFY2(rows[1].startsWith("0x002810 - "), qPrintable(rows[1]));
    QVERIFY2(rows[2].startsWith("         + "), qPrintable(rows[2]));
    QCOMPARE(rows[3].indexOf("^^"), 11 + 3 * 3);

    // The next Verify, now of a file the cartridge holds: the open window follows it.
    f.cartridge->LoadRom(std::span(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                   static_cast<std::size_t>(image.size())));
    VerifyFromTheMenu(f);
    QCOMPARE(f.form->block_map(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(color_at(5), rgb(orvane::map::CellState::Equal, 0));
    QCOMPARE(window->diff().toPlainText(), QString());
    send(QEvent::MouseMove, center(5), Qt::NoButton);
    QCOMPARE(window->hover().text(), QString("0x002800-0x002FFF: 0 bytes differ"));
  }

  // Edit > Test link runs the link test in the busy state and logs its report; Cancel stops it.
  // Either way it writes nothing to the cartridge.
  void TestLinkFromTheMenu_data() {
    QTest::addColumn<int>("cancel_at");  // the pump at which Cancel is clicked; 0: never
    QTest::addColumn<QString>("log_end");
    QTest::newRow("to its end") << 0 << "Verdict: the link and the cartridge read cleanly.\n";
    QTest::newRow("cancelled") << 3 << "Link test cancelled.\n";
  }

  void TestLinkFromTheMenu() {
    QFETCH(int, cancel_at);
    QFETCH(QString, log_end);
    WindowFixture f;
    const QByteArray rom = Bytes(f.cartridge->rom());
    QStringList busy_faults;
    f.AtEachPump([&](int pump) {
      busy_faults << OffState(f, true);
      if (pump == cancel_at)
        f.Button(5).click();
    });
    f.Item("TestLink1").trigger();
    f.AtEachPump(nullptr);
    QCOMPARE(busy_faults, QStringList());
    QVERIFY(f.Log().startsWith(
        "Testing the link: 64 loopback rounds, then 64 blocks read twice at 0x000000...\n"));
    QVERIFY2(f.Log().endsWith(log_end), qPrintable(f.Log()));
    QCOMPARE(f.transport->model().counters(), orvane::ChipCounters{});
    QCOMPARE(Bytes(f.cartridge->rom()), rom);
    QCOMPARE(OffState(f, false), QStringList());
  }

  void VerifyWithNoFileChosenDoesNothing() {
    WindowFixture f;
    f.open_path.reset();
    VerifyFromTheMenu(f);
    QCOMPARE(f.open_dialogs, 1);
    QCOMPARE(f.Log(), QString());
    QCOMPARE(f.transport->opens(), 0);
    QCOMPARE(f.Progress(), 0);
    QCOMPARE(OffState(f, false), QStringList());
  }
};

QTEST_MAIN(Unit1Test)
#include "Unit1Test.moc"
