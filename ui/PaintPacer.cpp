#include "ui/PaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace orvane {

PaintPacer::PaintPacer(std::chrono::milliseconds interval, const Clock& clock)
    : interval_(interval), clock_(clock) {
  release_.setSingleShot(true);
  QObject::connect(&release_, &QTimer::timeout, [this] { Release(); });
}

void PaintPacer::BeforeChange(QWidget& widget) {
  if (std::find(held_.begin(), held_.end(), &widget) == held_.end()) {
    // Repaints (the synchronous ones some widgets make in their setters included) are dropped
    // while updates are off; turning them back on repaints the widget once.
    widget.setUpdatesEnabled(false);
    held_.push_back(&widget);
  }
  const auto wait = UntilNextPaint();
  // A timer that has not fired by the time the interval is over (a busy event loop) is
  // brought forward to the next pass.
  if (release_.isActive() && wait > std::chrono::milliseconds(0))
    return;
  release_.start(wait);
}

std::chrono::milliseconds PaintPacer::UntilNextPaint() const {
  if (!painted_at_)
    return std::chrono::milliseconds(0);
  return std::max(std::chrono::milliseconds(0), interval_ - (clock_.Now() - *painted_at_));
}

void PaintPacer::Release() {
  for (QWidget* widget : held_)
    widget->setUpdatesEnabled(true);
  held_.clear();
  // Painted here and now, all in one: a paint left to the update requests just posted would
  // come a pass later, after the caller's next change has held the widgets again, and a
  // widget that changes at every pass would not be painted until it stopped.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  painted_at_ = clock_.Now();
}

}  // namespace orvane
