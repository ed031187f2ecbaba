#include "flow_editor/widget/palette_column.h"

#include "flow_editor/widget/draggable_menu.h"
#include "flow_editor/widget/draggable_menu_other.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

// Qt's own blur, the one its drop shadow uses.
Q_DECL_IMPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);

// The drop shadow of the rounded box: Qt's blur of a small box, made once
// per pixel ratio and colour, laid out to the column's size (its corners and
// edges are the same for any box larger than the small one). A drop shadow
// effect would render and blur the whole column on every paint of it or of
// an entry.
class PaletteColumn::BoxShadow : public QGraphicsEffect {
public:
  static constexpr qreal kBlur = 6, kRadius = 6;

  using QGraphicsEffect::QGraphicsEffect;

  QColor color() const { return color_; }
  void setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    tile_ = image_ = {};
    update();
  }
  QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(-kBlur, -kBlur, kBlur, kBlur); }

protected:
  void draw(QPainter *p) override {
    const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
    const qreal ratio = p->device() ? p->device()->devicePixelRatio() : 1.0;
    if (image_.isNull() || size_ != box.size() || ratio_ != ratio) make(box.size(), ratio);
    p->drawImage(box.topLeft() - QPointF(kBlur, kBlur), image_);
    drawSource(p);
  }

private:
  // As the drop shadow filter makes it: the box's alpha blurred in device
  // pixels, then filled with the colour.
  QImage blurred(QSizeF box, qreal ratio) const {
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
    op.fillRect(out.rect(), color_);
    return out;
  }

  void make(QSizeF size, qreal ratio) {
    size_ = size;
    ratio_ = ratio;
    const QSize full = ((size + QSizeF(2 * kBlur, 2 * kBlur)) * ratio).toSize();
    // Far beyond the corners' and the blur's reach, and as many pixels as the
    // column, but for a multiple of two: the blur works on pixel pairs.
    constexpr qreal kTile = 64;
    const QSize even = (QSizeF(kTile + 2 * kBlur, kTile + 2 * kBlur) * ratio).toSize();
    const QSizeF tileBox(kTile + ((full.width() - even.width()) & 1) / ratio,
                         kTile + ((full.height() - even.height()) & 1) / ratio);
    if (tile_.isNull() || tileBox_ != tileBox || tile_.devicePixelRatio() != ratio) {
      tile_ = blurred(tileBox, ratio);
      tileBox_ = tileBox;
    }
    const int w = full.width(), h = full.height(), tw = tile_.width(), th = tile_.height();
    if (w < tw || h < th) {
      image_ = blurred(size, ratio);
      return;
    }
    // The corners' sides; the middle line between them is repeated.
    const int ax = tw / 2, bx = tw - ax - 1, ay = th / 2, by = th - ay - 1, midW = w - ax - bx, midH = h - ay - by;
    image_ = QImage(full, QImage::Format_ARGB32_Premultiplied);
    image_.fill(0);
    QPainter ip(&image_);
    ip.setCompositionMode(QPainter::CompositionMode_Source);
    // Target, then source, in pixels: corners, edges and the middle.
    const std::pair<QRect, QRect> pieces[] = {
        {{0, 0, ax, ay}, {0, 0, ax, ay}},
        {{w - bx, 0, bx, ay}, {ax + 1, 0, bx, ay}},
        {{0, h - by, ax, by}, {0, ay + 1, ax, by}},
        {{w - bx, h - by, bx, by}, {ax + 1, ay + 1, bx, by}},
        {{ax, 0, midW, ay}, {ax, 0, 1, ay}},
        {{ax, h - by, midW, by}, {ax, ay + 1, 1, by}},
        {{0, ay, ax, midH}, {0, ay, ax, 1}},
        {{w - bx, ay, bx, midH}, {ax + 1, ay, bx, 1}},
        {{ax, ay, midW, midH}, {ax, ay, 1, 1}},
    };
    QImage tile = tile_;
    tile.setDevicePixelRatio(1);
    for (const auto &[target, source] : pieces) ip.drawImage(target, tile, source);
    ip.end();
    image_.setDevicePixelRatio(ratio);
  }

  QColor color_ = Qt::black;
  QImage tile_, image_;
  QSizeF tileBox_, size_;
  qreal ratio_ = 0;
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
