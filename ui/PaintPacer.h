#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <vector>

class QWidget;

namespace orvane {

// Paces the repaints of widgets whose contents change faster than anyone can read: a change
// is painted at the next pass of the event loop, together with every other change made until
// then, and no sooner than one interval after the last such paint. The value itself is always
// set at once; only the painting waits, and the last value set is the one painted.
class PaintPacer {
 public:
  explicit PaintPacer(std::chrono::milliseconds interval);
  PaintPacer(const PaintPacer&) = delete;
  PaintPacer& operator=(const PaintPacer&) = delete;

  // Call just before changing what `widget` shows.
  void BeforeChange(QWidget& widget);

 private:
  void Release();

  std::chrono::milliseconds interval_;
  QElapsedTimer since_paint_;
  QTimer release_;
  std::vector<QWidget*> held_;
};

}  // namespace orvane
