#pragma once

#include <QString>
#include <QWidget>

namespace orvane {

// The status bar's one text panel. Unlike a label, setting its text never changes its size
// hint, so the running byte count costs no layout pass, only a repaint of the panel.
class StatusPanel final : public QWidget {
 public:
  explicit StatusPanel(QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  void setText(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace orvane
