// The text of a shape: laid out inside the inset box (the box less its
// insets), wrapped at the inset width with lines aligned to the left of the
// text block, cut off at the inset box. The block is as large as its lines
// (at most the inset box) and placed in the inset box by the nine-way
// alignment. Vertical text shows one code point per line (a surrogate pair
// stays whole) and ends with an empty line. One-line text is cut with an
// ellipsis instead of wrapping.
//
// Lines are made once, at the first paint or hit test for a size, and only
// as many as the inset box holds; painting draws the lines that show.
#pragma once
#include "diagram_editor/canvas_context/style_record.h"

#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

class ShapeText {
public:
  struct Style {
    QString text;
    QRgb color = 0xFF000000;
    double size = 12;
    bool bold = false;
    Alignment alignment = Alignment::center;
    QMarginsF insets{4, 0, 4, 0};
    bool vertical = false;
    // One line at most, ending in "…" when it does not fit (the mind map's nodes).
    bool oneLine = false;
    bool operator==(const Style &) const = default;
  };
  explicit ShapeText(Style style);
  ~ShapeText();
  ShapeText(const ShapeText &) = delete;
  ShapeText &operator=(const ShapeText &) = delete;

  // One line per code point, each followed by a line break; "" stays "".
  static QString verticalText(const QString &text);

  const Style &style() const { return style_; }
  // Where the text block lies in a box of `size` (empty without text).
  QRectF blockRect(QSizeF size);
  // Painting never reaches beyond this box (the inset box).
  QRectF insetRect(QSizeF size);
  // The colour the text is drawn in over `under`.
  QColor shownColor(std::optional<QRgb> under) const;
  // Draws the lines that show, clipped to the inset box, in the colour as
  // shown over `under` (the shape's fill; the page when none).
  void paint(QPainter &painter, QSizeF size, std::optional<QRgb> under = std::nullopt);
  // How many lines were made (for checking that long texts stay bounded).
  int lineCount() const;

private:
  void layOut(QSizeF size);

  Style style_;
  QString shown_;  // the text as laid out: line breaks as line separators
  QFont font_;
  QSizeF laidOutFor_{-1, -1};
  std::unique_ptr<QTextLayout> layout_;
  int lines_ = 0;
  QRectF insetBox_;
  QRectF block_;
};
