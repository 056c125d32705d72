#pragma once

#include <QTimer>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/Clock.h"

class QWidget;

namespace orvane {

// Paces the repaints of widgets whose contents change faster than anyone can read: a change
// is painted at the next pass of the event loop, together with every other change made until
// then, and no sooner than one interval after the last such paint. The value itself is always
// set at once; only the painting waits, and the last value set is the one painted, also when
// the widget changes again before every pass. Time is read from `clock`, which must outlive
// the pacer.
class PaintPacer {
 public:
  PaintPacer(std::chrono::milliseconds interval, const Clock& clock);
  PaintPacer(const PaintPacer&) = delete;
  PaintPacer& operator=(const PaintPacer&) = delete;

  // Call just before changing what `widget` shows.
  void BeforeChange(QWidget& widget);

 private:
  std::chrono::milliseconds UntilNextPaint() const;
  void Release();

  std::chrono::milliseconds interval_;
  const Clock& clock_;
  std::optional<std::chrono::milliseconds> painted_at_;
  QTimer release_;
  std::vector<QWidget*> held_;
};

}  // namespace orvane
