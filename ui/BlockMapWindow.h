#pragma once

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <memory>

#include "ui/form/MapWindow.h"

namespace orvane {

// The block map's picture: hovering a cell names it, clicking it shows its hex diff.
class BlockMapView final : public QWidget {
  Q_OBJECT

 public:
  explicit BlockMapView(QWidget* parent = nullptr);
  void Show(form::MapWindowState* state);

 signals:
  void HoverChanged();
  void CellClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  form::MapWindowState* state_ = nullptr;
  QImage image_;
};

// The window of its own that Edit > Block map opens: not modal, beside the main window, and
// showing each new report with block records the main window hands it.
class BlockMapWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit BlockMapWindow(QWidget* parent = nullptr);
  ~BlockMapWindow() override;

  void Show(const CommandReport& report, Memory memory);

  BlockMapView& view() { return *view_; }
  QLabel& hover() { return *hover_; }
  QPlainTextEdit& diff() { return *diff_; }

 private:
  std::unique_ptr<form::MapWindowState> state_;
  BlockMapView* view_;
  QLabel* hover_;
  QPlainTextEdit* diff_;
};

}  // namespace orvane
