#include "ui/BlockMapWindow.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include "map/MapPicture.h"

namespace orvane {

namespace {

QRect RectOf(const form::Rect& rect) {
  return {rect.left, rect.top, rect.width, rect.height};
}

}  // namespace

BlockMapView::BlockMapView(QWidget* parent) : QWidget(parent) {
  setObjectName("BlockMapView");
  setMouseTracking(true);
}

void BlockMapView::Show(form::MapWindowState* state) {
  state_ = state;
  image_ = QImage();
  if (state_) {
    const map::Picture picture = map::DrawMap(state_->map());
    image_ = QImage(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                    QImage::Format_RGB888)
                 .copy();
  }
  update();
}

void BlockMapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!image_.isNull())
    painter.drawImage(0, 0, image_);
}

void BlockMapView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (state_ && state_->PointerAt(at.x(), at.y()))
    emit HoverChanged();
}

void BlockMapView::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() == Qt::LeftButton && state_ && state_->ClickAt(at.x(), at.y()))
    emit CellClicked();
}

void BlockMapView::leaveEvent(QEvent*) {
  if (state_ && state_->PointerAt(-1, -1))
    emit HoverChanged();
}

BlockMapWindow::BlockMapWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      view_(new BlockMapView(this)),
      hover_(new QLabel(this)),
      diff_(new QPlainTextEdit(this)) {
  setObjectName("BlockMapWindow");
  hover_->setObjectName("BlockMapHover");
  diff_->setObjectName("BlockMapDiff");
  const form::MapWindowLayout& layout = form::MapWindowGeometry();
  setFixedSize(layout.client.width, layout.client.height);
  view_->setGeometry(RectOf(layout.picture));
  hover_->setGeometry(RectOf(layout.hover));
  diff_->setGeometry(RectOf(layout.diff));
  diff_->setReadOnly(true);
  diff_->setLineWrapMode(QPlainTextEdit::NoWrap);
  diff_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  hover_->setText(
      QString::fromUtf8(form::kMapHint.data(), static_cast<qsizetype>(form::kMapHint.size())));
  connect(view_, &BlockMapView::HoverChanged, this,
          [this] { hover_->setText(QString::fromStdString(state_->hover())); });
  connect(view_, &BlockMapView::CellClicked, this,
          [this] { diff_->setPlainText(QString::fromStdString(state_->diff())); });
}

BlockMapWindow::~BlockMapWindow() = default;

void BlockMapWindow::Show(const CommandReport& report, Memory memory) {
  auto state = std::make_unique<form::MapWindowState>(report, memory);
  view_->Show(state.get());
  state_ = std::move(state);
  setWindowTitle(QString::fromStdString(state_->Caption()));
  hover_->setText(QString::fromStdString(state_->hover()));
  diff_->clear();
}

}  // namespace orvane
