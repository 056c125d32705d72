// The Qt window read back from its real controls and compared with the form description.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <cmath>
#include <optional>
#include <set>

#include "tests/ui/WindowFixture.h"
#include "tests/ui/form/LayoutCheck.h"

namespace {

using namespace orvane::form;
using orvane::testing::WindowFixture;

// Qt sizes fonts in points; the description gives character heights in pixels at 96 dpi.
int CharacterHeight(const QFont& font) {
  return -static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
}

orvane::Colorref ToColorref(const QColor& color) {
  return static_cast<orvane::Colorref>(color.red()) |
         static_cast<orvane::Colorref>(color.green()) << 8 |
         static_cast<orvane::Colorref>(color.blue()) << 16;
}

std::string Text(const QString& text) {
  return text.toStdString();
}

class QtLayoutReader final : public LayoutReader {
 public:
  explicit QtLayoutReader(QMainWindow& window) : window_(window) {}

  ControlReading Read(const Control& control) override {
    auto* widget = window_.findChild<QWidget*>(
        QString::fromUtf8(control.name.data(), static_cast<int>(control.name.size())));
    ControlReading reading;
    if (!widget)
      return reading;
    reading.found = true;
    // The status bar belongs to the main window, the rest to its client area.
    const QRect rect =
        control.kind == Kind::StatusBar
            ? QRect(widget->mapTo(window_.centralWidget()->parentWidget(), QPoint()) -
                        window_.centralWidget()->pos(),
                    widget->size())
            : widget->geometry();
    reading.rect = {rect.x(), rect.y(), rect.width(), rect.height()};
    reading.enabled = widget->isEnabled();
    reading.font = {CharacterHeight(widget->font()), widget->font().bold()};
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      reading.caption = Text(label->text());
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      reading.caption = Text(button->text());
      reading.text_color = ToColorref(button->palette().color(QPalette::ButtonText));
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      reading.caption = Text(box->title());
    } else if (auto* check = qobject_cast<QAbstractButton*>(widget)) {
      reading.caption = Text(check->text());
      reading.checked = check->isChecked();
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      reading.caption = Text(combo->currentText());
      for (int i = 0; i < combo->count(); ++i)
        reading.items.push_back(Text(combo->itemText(i)));
      reading.selected_item = combo->currentIndex();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
      reading.caption = Text(memo->toPlainText());
    } else if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
      reading.panels = static_cast<int>(bar->findChildren<orvane::StatusPanel*>().size());
    }
    return reading;
  }

  std::vector<std::string> TabOrder() override {
    std::set<QString> focusable;
    for (const Control& control : Controls()) {
      if (TakesFocus(control.kind))
        focusable.insert(
            QString::fromUtf8(control.name.data(), static_cast<int>(control.name.size())));
    }
    std::vector<std::string> order;
    QWidget* first = window_.findChild<QWidget*>("ProgressBar1");
    QWidget* widget = first;
    do {
      if (focusable.count(widget->objectName()))
        order.push_back(Text(widget->objectName()));
      widget = widget->nextInFocusChain();
    } while (widget && widget != first && order.size() <= focusable.size());
    return order;
  }

  std::vector<MenuReading> Menu() override {
    std::vector<MenuReading> menu;
    for (QAction* heading : window_.menuBar()->actions()) {
      QMenu* submenu = heading->menu();
      const QString name = submenu ? submenu->objectName() : heading->objectName();
      menu.push_back({Text(name), Text(heading->text()), {}, heading->isEnabled(), false});
      if (!submenu)
        continue;
      for (QAction* item : submenu->actions()) {
        menu.push_back({Text(item->objectName()), Text(item->text()), Text(name), item->isEnabled(),
                        item->isSeparator(), item->isCheckable(), item->isChecked()});
      }
    }
    return menu;
  }

 private:
  QMainWindow& window_;
};

TEST(FormLayoutQt, TheWindowIsItsDescription) {
  WindowFixture f;
  QtLayoutReader reader(*f.form);
  const auto differences = LayoutDifferences(reader);
  for (const auto& line : differences)
    ADD_FAILURE() << line;
  EXPECT_TRUE(differences.empty());
}

TEST(FormLayoutQt, TheWindowHasTheDescribedCaptionPlaceAndClientArea) {
  WindowFixture f;
  const Window& window = MainWindow();
  EXPECT_EQ(Text(f.form->windowTitle()), window.caption);
  EXPECT_EQ(f.form->pos(), QPoint(window.frame.left, window.frame.top));
  const QWidget& client = *f.form->centralWidget();
  EXPECT_EQ(client.width(), window.frame.width);
  EXPECT_EQ(client.height() + f.form->statusBar()->height(), window.frame.height);
  EXPECT_EQ(CharacterHeight(f.form->font()), window.font.height);
}

bool QtEnabled(const WindowFixture& f, std::string_view name) {
  const QString object = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
  if (auto* widget = f.form->findChild<QWidget*>(object))
    return widget->isEnabled();
  return f.Item(object.toLatin1().constData()).isEnabled();
}

// The controls whose enabled state is not the one the description's state gives.
std::vector<std::string> OffState(const WindowFixture& f, bool busy) {
  std::vector<std::string> wrong;
  for (const StateRule& rule : StateRules()) {
    if (QtEnabled(f, rule.name) != EnabledInState(rule.name, busy))
      wrong.push_back(std::string(rule.name));
  }
  return wrong;
}

// The Qt window switches its controls as the description's busy and idle rules say.
TEST(FormLayoutQt, StatesFollowTheDescriptionsRules) {
  WindowFixture f;
  std::optional<std::vector<std::string>> busy_off;
  f.AtEachPump([&](int pump) {
    if (pump == 1)
      busy_off = OffState(f, true);
  });
  f.Button(2).click();
  f.AtEachPump(nullptr);
  ASSERT_TRUE(busy_off.has_value());
  EXPECT_EQ(*busy_off, std::vector<std::string>{});
  EXPECT_EQ(OffState(f, false), std::vector<std::string>{});
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
