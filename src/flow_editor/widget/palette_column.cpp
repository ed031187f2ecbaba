#include "flow_editor/widget/palette_column.h"

#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

// Qt's own blur, the one its drop shadow uses.
Q_DECL_IMPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);

namespace {

constexpr qreal kBlur = 6, kRadius = 6;

// As the drop shadow filter makes it: the alpha of a rounded box of `box`
// blurred in device pixels, then filled with the colour.
QImage blurredBox(QSizeF box, qreal ratio, const QColor &color) {
  const QSize pixels = ((box + QSizeF(2 * kBlur, 2 * kBlur)) * ratio).toSize();
  QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
  shape.setDevicePixelRatio(ratio);
  shape.fill(0);
  QPainter sp(&shape);
  sp.setRenderHint(QPainter::Antialiasing);
  sp.setPen(Qt::NoPen);
  sp.setBrush(Qt::black);
  sp.drawRoundedRect(QRectF(QPointF(kBlur, kBlur), box), kRadius, kRadius);
  sp.end();
  QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
  out.setDevicePixelRatio(ratio);
  out.fill(0);
  QPainter op(&out);
  qt_blurImage(&op, shape, kBlur, false, true);
  op.setCompositionMode(QPainter::CompositionMode_SourceIn);
  op.fillRect(out.rect(), color);
  return out;
}

// The shadow of a box of `size`: the blurred small box's corners as they
// are, its middle row and column repeated along the edges and in the middle
// (the same pixels as the large box's own blur). The last one made is kept:
// every page's column has the same.
QImage boxShadow(QSizeF size, qreal ratio, const QColor &color) {
  struct Made {
    QSizeF size;
    qreal ratio = 0;
    QColor color;
    QImage image;
    bool operator==(const Made &o) const { return size == o.size && ratio == o.ratio && color == o.color; }
  };
  static Made shadow, tile;
  const Made asked{size, ratio, color, {}};
  if (shadow == asked && !shadow.image.isNull()) return shadow.image;
  const QSize full = ((size + QSizeF(2 * kBlur, 2 * kBlur)) * ratio).toSize();
  // Far beyond the corners' and the blur's reach, and as many pixels as the
  // box, but for a multiple of two: the blur works on pixel pairs.
  constexpr qreal kTile = 64;
  const QSize even = (QSizeF(kTile + 2 * kBlur, kTile + 2 * kBlur) * ratio).toSize();
  const Made tileAsked{QSizeF(kTile + ((full.width() - even.width()) & 1) / ratio,
                              kTile + ((full.height() - even.height()) & 1) / ratio),
                       ratio, color, {}};
  if (!(tile == tileAsked) || tile.image.isNull()) tile = {tileAsked.size, ratio, color, blurredBox(tileAsked.size, ratio, color)};
  const QImage &t = tile.image;
  const int w = full.width(), h = full.height(), tw = t.width(), th = t.height();
  QImage image;
  if (w < tw || h < th) {
    image = blurredBox(size, ratio, color);
  } else {
    const int ax = tw / 2, bx = tw - ax - 1, ay = th / 2, by = th - ay - 1;
    image = QImage(full, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
      const int from = y < ay ? y : y >= h - by ? th - (h - y) : ay;
      const auto *in = reinterpret_cast<const QRgb *>(t.constScanLine(from));
      auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
      std::copy(in, in + ax, out);
      std::fill(out + ax, out + w - bx, in[ax]);
      std::copy(in + ax + 1, in + tw, out + w - bx);
    }
    image.setDevicePixelRatio(ratio);
  }
  shadow = {size, ratio, color, image};
  return image;
}

}  // namespace

// The rounded box's drop shadow, drawn from a kept picture; a drop shadow
// effect would render and blur the whole column on every paint of it or of
// an entry.
class PaletteColumn::BoxShadow : public QGraphicsEffect {
public:
  using QGraphicsEffect::QGraphicsEffect;

  QColor color() const { return color_; }
  void setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    update();
  }
  QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(-kBlur, -kBlur, kBlur, kBlur); }

protected:
  void draw(QPainter *p) override {
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = p->device() ? p->device()->devicePixelRatio() : 1.0;
    p->drawImage(box.topLeft() - QPointF(kBlur, kBlur), boxShadow(box.size(), ratio, color_));
    drawSource(p);
  }

private:
  QColor color_ = Qt::black;
};

PaletteColumn::PaletteColumn(FlowPolicySet &policy, QWidget *parent, const menu::Theme &theme)
    : QScrollArea(parent), fill_(theme.fill) {
  setObjectName(QStringLiteral("paletteColumn"));
  setFixedWidth(kWidth);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setFocusPolicy(Qt::NoFocus);
  auto *content = new QWidget;
  content->setObjectName(QStringLiteral("paletteColumnContent"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(12);
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  const QString titles[2] = {QStringLiteral("| 基础图形"), QStringLiteral("| 注释、泳道、时序")};
  for (int i = 0; i < 2; ++i) {
    headings_[i] = new QLabel(titles[i], content);
    headings_[i]->setObjectName(QStringLiteral("paletteHeading"));
    headings_[i]->setTextFormat(Qt::PlainText);
    headings_[i]->setFont(f);
    QPalette hp = headings_[i]->palette();
    hp.setColor(QPalette::WindowText, QColor::fromRgba(theme.ink));
    if (hp != headings_[i]->palette()) headings_[i]->setPalette(hp);
  }
  basic_ = new DraggableMenu(policy, content, theme);
  other_ = new DraggableMenuOther(policy, content, theme);
  column->addWidget(headings_[0]);
  column->addWidget(basic_);
  column->addWidget(headings_[1]);
  column->addWidget(other_);
  column->addStretch();
  setWidget(content);
  // The rounded box is painted; the corners show what lies beneath.
  content->setAutoFillBackground(false);  // setWidget turned it on
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  shadow_ = new BoxShadow(this);
  setGraphicsEffect(shadow_);
}

void PaletteColumn::setShadowColor(const QColor &color) {
  const QColor c = color.isValid() ? color : QColor(Qt::black);
  shadow_->setColor(c);
}

void PaletteColumn::paintEvent(QPaintEvent *) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(fill_));
  p.drawRoundedRect(QRectF(viewport()->rect()), 6, 6);
}

void PaletteColumn::setTheme(const menu::Theme &theme) {
  basic_->setTheme(theme);
  other_->setTheme(theme);
  for (QLabel *heading : headings_) {
    QPalette hp = heading->palette();
    hp.setColor(QPalette::WindowText, QColor::fromRgba(theme.ink));
    if (hp != heading->palette()) heading->setPalette(hp);
  }
  if (fill_ == theme.fill) return;
  fill_ = theme.fill;
  viewport()->update();
}
