#include "ui/StatusPanel.h"

#include <QPainter>
#include <QStyle>

namespace orvane {

namespace {
constexpr int kPanelWidth = 50;  // the panel's designed width; it stretches to the bar's end
constexpr int kTextMargin = 2;
}  // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatusPanel::setText(const QString& text) {
  if (text == text_)
    return;
  text_ = text;
  update();
}

QSize StatusPanel::sizeHint() const {
  return minimumSizeHint();
}

QSize StatusPanel::minimumSizeHint() const {
  return {kPanelWidth, fontMetrics().height()};
}

void StatusPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, rect().adjusted(kTextMargin, 0, -kTextMargin, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), text_,
                        QPalette::WindowText);
}

}  // namespace orvane
