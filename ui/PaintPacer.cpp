#include "ui/PaintPacer.h"

#include <QWidget>

namespace orvane {

PaintPacer::PaintPacer(QWidget& widget, std::chrono::milliseconds interval)
    : widget_(widget), interval_(interval) {
  release_.setSingleShot(true);
  QObject::connect(&release_, &QTimer::timeout, &widget_, [this] { Release(); });
}

void PaintPacer::BeforeChange() {
  if (holding_)
    return;
  const auto elapsed =
      std::chrono::milliseconds(since_paint_.isValid() ? since_paint_.elapsed() : 0);
  if (!since_paint_.isValid() || elapsed >= interval_) {
    // Painted long enough ago: this change paints as usual.
    since_paint_.start();
    return;
  }
  // Repaints (the synchronous ones some widgets make in their setters included) are dropped
  // while updates are off; turning them back on repaints the widget once.
  holding_ = true;
  widget_.setUpdatesEnabled(false);
  release_.start(interval_ - elapsed);
}

void PaintPacer::Release() {
  holding_ = false;
  widget_.setUpdatesEnabled(true);
  since_paint_.start();
}

}  // namespace orvane
