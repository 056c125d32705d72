#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

class QWidget;

namespace orvane {

// Holds back a widget's repaints while what it shows changes faster than anyone can read:
// once it has painted, further changes within the interval are painted together when the
// interval ends. The value itself is always set at once; only the painting waits, and the
// last value set is the one painted.
class PaintPacer {
 public:
  PaintPacer(QWidget& widget, std::chrono::milliseconds interval);
  PaintPacer(const PaintPacer&) = delete;
  PaintPacer& operator=(const PaintPacer&) = delete;

  // Call just before changing what the widget shows.
  void BeforeChange();

 private:
  void Release();

  QWidget& widget_;
  std::chrono::milliseconds interval_;
  QElapsedTimer since_paint_;
  QTimer release_;
  bool holding_ = false;
};

}  // namespace orvane
