/*
 * Turns a component's style record into a display item whose paint callback draws a filled,
 * outlined shape and then its text. make() copies the style into a Look and shares it, along with
 * an empty TextCache, with that callback. The shape is drawn at each paint, while the text is laid
 * out again only when the painted size differs from the cached one. Because the style is copied,
 * later changes to the record need a new item.
 */
#include "diagram_editor/utils/standin_body.h"

#include "diagram_editor/utils/painters.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace standin_body {

namespace {

// More than a box can show; the rest is left out.
constexpr qsizetype kMaxWrappedChars = 20000;
constexpr qsizetype kMaxOneLineChars = 2000;

struct Look {
  QString type;
  QColor fill, border, textColor;
  double borderWidth = 0;
  QString text;
  double textSize = 12;
  bool bold = false;
  Alignment alignment = Alignment::center;
  TextMode mode = TextMode::wrapped;
};

// The laid-out text, made at the first paint for the size painted.
struct TextCache {
  QSizeF size{-1, -1};
  std::unique_ptr<QTextLayout> layout;
  QPointF origin;  // where the layout is drawn in box coordinates
};

QFont fontFor(const Look &look) {
  QFont font;
  const double px = std::isfinite(look.textSize) ? look.textSize : 12.0;
  // A size of 0.3 rounds to 0 and is raised to 1, since setPixelSize() takes only sizes above
  // zero.
  font.setPixelSize(std::clamp(int(std::lround(px)), 1, 2000));
  font.setBold(look.bold);
  return font;
}

Qt::Alignment horizontal(Alignment a) {
  switch (alignment::x(a)) {
  case -1:
    return Qt::AlignLeft;
  case 1:
    return Qt::AlignRight;
  default:
    return Qt::AlignHCenter;
  }
}

void layOut(const Look &look, QSizeF size, TextCache &cache) {
  cache.size = size;
  const QFont font = fontFor(look);
  QString text = look.text;
  const double width = std::max(0.0, size.width());
  if (look.mode == TextMode::oneLine) {
    text.truncate(kMaxOneLineChars);
    text.replace(u'\n', u' ');
    text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
  } else {
    text.truncate(kMaxWrappedChars);
    // QTextLayout does not break lines at '\n'; the line separator makes it do so.
    text.replace(u'\n', QChar::LineSeparator);
  }
  cache.layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option(horizontal(look.alignment));
  option.setWrapMode(look.mode == TextMode::oneLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  cache.layout->setTextOption(option);
  cache.layout->setCacheEnabled(true);
  double y = 0;
  cache.layout->beginLayout();
  while (true) {
    QTextLine line = cache.layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    // The line that crosses the bottom edge stays in the layout and counts in y: lines of 20 in a
    // box of 50 stop at y = 60, and the paint's clip cuts the third.
    if (y > size.height()) break;  // the rest is cut off at the box
  }
  cache.layout->endLayout();
  double top = 0;
  switch (alignment::y(look.alignment)) {
  case -1:
    top = 0;
    break;
  case 1:
    top = size.height() - y;
    break;
  default:
    top = (size.height() - y) / 2;
  }
  // Text taller than the box starts at its top whatever the alignment, so the first line stays
  // visible: (50 - 60) / 2 = -5 becomes 0.
  cache.origin = QPointF(0, std::max(0.0, top));
}

void paintShape(QPainter &p, const Look &look, QSizeF size) {
  const QRectF box(QPointF(0, 0), size);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(look.fill);
  // A QPen of width 0 still draws a hairline, so having no border takes NoPen.
  if (look.borderWidth > 0 && std::isfinite(look.borderWidth)) p.setPen(diagram_paint::pen(look.border, look.borderWidth));
  else p.setPen(Qt::NoPen);
  if (look.type == QLatin1StringView("oval") || look.type == QLatin1StringView("junction")) {
    p.drawEllipse(box);
  } else if (look.type == QLatin1StringView("round_rect")) {
    // Half the shorter side caps the radius: a box of 12 by 40 gets 6, one of 100 by 40 gets 10.
    const double r = std::min(10.0, std::min(size.width(), size.height()) / 2);
    p.drawRoundedRect(box, r, r);
  } else {
    p.drawRect(box);
  }
}

}  // namespace

DisplayItem make(const ComponentData &component, TextMode mode) {
  auto look = std::make_shared<Look>();
  look->type = component.type.value_or(QString());
  const StyleRecord &style = component.dynamicData();
  look->fill = QColor::fromRgba(style.color());
  look->border = QColor::fromRgba(style.borderColor());
  look->textColor = QColor::fromRgba(style.textColor());
  look->borderWidth = style.borderWidth();
  look->text = style.text();
  look->textSize = style.textSize();
  look->bold = style.textBold();
  look->alignment = style.textAlignment();
  look->mode = mode;
  // Held by shared pointer so that copies of the callback use one layout.
  auto cache = std::make_shared<TextCache>();

  DisplayItem item;
  item.box = QRectF(component.position, component.size);
  item.paint = [look, cache](QPainter &p, QSizeF size) {
    p.save();
    paintShape(p, *look, size);
    if (!look->text.isEmpty() && size.width() > 0 && size.height() > 0) {
      if (cache->size != size || !cache->layout) layOut(*look, size, *cache);
      // Intersecting keeps the clip the caller has set; restore() brings it back.
      p.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
      p.setPen(look->textColor);
      cache->layout->draw(&p, cache->origin);
    }
    p.restore();
  };
  return item;
}

}  // namespace standin_body
