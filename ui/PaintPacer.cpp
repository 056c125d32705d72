#include "ui/PaintPacer.h"

#include <QWidget>
#include <algorithm>

namespace orvane {

PaintPacer::PaintPacer(std::chrono::milliseconds interval) : interval_(interval) {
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
  if (release_.isActive())
    return;
  const auto since = std::chrono::milliseconds(since_paint_.isValid() ? since_paint_.elapsed()
                                                                      : interval_.count());
  release_.start(std::max(std::chrono::milliseconds(0), interval_ - since));
}

void PaintPacer::Release() {
  for (QWidget* widget : held_)
    widget->setUpdatesEnabled(true);
  held_.clear();
  since_paint_.start();
}

}  // namespace orvane
