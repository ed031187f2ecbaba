#include "drawing_board/layer_painters.h"

#include "drawing_board/painter_tool.h"

#include <cmath>

void LayerImage::paint(QPainter &target, const ContentList &contents, quint64 generation, const QRectF &visible,
                       qreal pixelScale) {
  if (visible.isEmpty() || !(pixelScale > 0)) return;
  if (image_.isNull() || visible != visible_ || pixelScale != scale_ || generation != generation_ ||
      contents.size() < painted_) {
    visible_ = visible;
    scale_ = pixelScale;
    generation_ = generation;
    painted_ = 0;
    needsClear_ = true;
  }
  if (painted_ < contents.size()) {
    const QSize px(int(std::ceil(visible.width() * pixelScale)), int(std::ceil(visible.height() * pixelScale)));
    if (image_.size() != px) image_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    if (needsClear_) image_.fill(Qt::transparent);
    needsClear_ = false;
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixelScale, pixelScale);
    p.translate(-visible.topLeft());
    for (size_t i = painted_; i < contents.size(); ++i) {
      const PaintContent &c = *contents[i];
      if (c.paintedBounds().intersects(visible)) painter_tool::paintContent(p, c, true, visible);
    }
    painted_ = contents.size();
  }
  if (painted_ == 0) return;  // nothing painted since the layer was emptied
  target.drawImage(QRectF(visible.topLeft(), QSizeF(image_.size()) / pixelScale), image_);
}

void DeepPainter::paint(QPainter &painter, const QRectF &visible, qreal pixelScale) {
  cache_.paint(painter, controller_->historyRender(), controller_->renderGeneration(), visible, pixelScale);
}

void CenterPainter::paint(QPainter &painter, const QRectF &visible, qreal pixelScale) {
  cache_.paint(painter, controller_->historyCenter(), controller_->centerGeneration(), visible, pixelScale);
}

void UpPainter::paint(QPainter &painter) const {
  const PaintContent *c = controller_->currentContent();
  if (!c) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter_tool::paintContent(painter, *c, false);
  painter.restore();
}

void DrawingLayers::paint(QPainter &painter, const QRectF &visible, qreal pixelScale) {
  deep.paint(painter, visible, pixelScale);
  center.paint(painter, visible, pixelScale);
  up.paint(painter);
}
