/*
 * Paints a scrolling list of tool rows inside a framed box and turns a left click on a row into a
 * call of the tool callback. Painting, hit testing and partial repaints all derive from the list's
 * rectangle, the fixed row height and offset_, so a change to that geometry must reach both
 * rowRect and rowAt. The setters drop unchanged values and otherwise schedule a repaint of what
 * they touch.
 */
#include "note_page/insert_panel.h"

#include "base/guarded.h"
#include "note_page/panel_places.h"
#include "ui_kit/tool_entry_look.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

Q_LOGGING_CATEGORY(lcToolPanel, "note_page.tool_panel", QtWarningMsg)

namespace {
constexpr int kRow = panel_places::kInsertRowHeight;
constexpr int kIconBox = 34, kIcon = 20;
const QColor kHintBlue(0x21, 0x96, 0xF3);
}  // namespace

InsertPanel::InsertPanel(const QList<tools::ToolEntry> &entries, ToolCallback onTool, QWidget *parent)
    : PanelFrame(parent), entries_(entries), onTool_(std::move(onTool)) {
  setObjectName(QStringLiteral("toolPanelPc"));
  setBoxSize({panel_places::kInsertWidth, panel_places::insertPanelHeight(int(entries_.size()))});
}

void InsertPanel::setColors(const Colors &colors) {
  if (colors == colors_) return;
  colors_ = colors;
  setLook({.fill = colors.secondary, .border = colors.line, .shadow = colors.shadow, .radius = 6, .shadowDy = 2});
  update();
}

QStringList InsertPanel::rows() const {
  QStringList out;
  for (const tools::ToolEntry &e : entries_) out << e.type;
  return out;
}

QRect InsertPanel::listRect() const { return boxRect().adjusted(1, 1, -1, -1); }

// The offset is rounded so that rows start on whole pixels: scrolled by 22.6, row 1 starts 44 - 23
// = 21 below the list's top.
QRect InsertPanel::rowRect(int row) const {
  const QRect list = listRect();
  return QRect(list.left(), list.top() + row * kRow - int(std::lround(offset_)), list.width(), kRow);
}

QRect InsertPanel::visibleRowRect(const QString &type) const {
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == type) return rowRect(i).intersected(listRect());
  return {};
}

// Twelve rows of 44 in a list 418 high give 528 - 418 = 110; rows that all fit give 0, which also
// keeps the clamp's bounds in order.
double InsertPanel::maxScrollOffset() const {
  return std::max(0.0, double(entries_.size() * kRow - listRect().height()));
}

void InsertPanel::setScrollOffset(double offset) {
  const double clamped = std::clamp(offset, 0.0, maxScrollOffset());
  if (clamped == offset_) return;
  offset_ = clamped;
  update(listRect());
}

void InsertPanel::setHighlighted(const QString &type) {
  if (type == highlighted_) return;
  const QString before = highlighted_;
  highlighted_ = type;
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == before || entries_[i].type == type) update(rowRect(i).intersected(listRect()));
}

// Inverse of rowRect: 50 below the list's top with 44 scrolled gives 94 / 44, so row 2. Points
// outside the list or below the last row give -1.
int InsertPanel::rowAt(QPoint p) const {
  if (!listRect().contains(p)) return -1;
  const int row = int(std::floor((p.y() - listRect().top() + offset_) / kRow));
  return row >= 0 && row < entries_.size() ? row : -1;
}

void InsertPanel::paintEvent(QPaintEvent *event) {
  PanelFrame::paintEvent(event);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // Rounded to follow the frame's corners one pixel further in; without this clip the square row
  // fills would cover them.
  clip.addRoundedRect(QRectF(listRect()), 5, 5);
  p.setClipPath(clip);
  p.setClipRect(event->rect(), Qt::IntersectClip);
  const QRect visible = event->rect().intersected(listRect());
  for (int i = 0; i < entries_.size(); ++i)
    if (rowRect(i).intersects(visible)) paintRow(p, i);
}

void InsertPanel::paintRow(QPainter &p, int row) const {
  const tools::ToolEntry &e = entries_[row];
  const QRect r = rowRect(row);
  p.fillRect(r, e.type == highlighted_ ? colors_.outline : colors_.secondary);
  // QRect's bottom() is the last pixel row inside the rectangle, so the separator belongs to this
  // row and the next one does not paint over it.
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colors_.line);
  const QColor own = tool_entry_look::fixedColor(e.type).value_or(colors_.surface);
  const int x0 = r.left() + 2;
  p.drawPixmap(QPoint(x0 + (kIconBox - kIcon) / 2, r.top() + (kRow - kIcon) / 2),
               tool_entry_look::icon(e.type, e.icon, own, kIcon, devicePixelRatioF()));
  QFont f = colors_.font;
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  p.setFont(f);
  const QFontMetrics m(f);
  const int baseline = r.top() + (kRow - m.height()) / 2 + m.ascent();
  int x = x0 + kIconBox;
  // Draws one run of text and moves x past it, so the name and the hint's pieces follow each other
  // on one baseline.
  auto piece = [&](const QString &text, const QColor &color) {
    p.setPen(color);
    p.drawText(QPoint(x, baseline), text);
    x += m.horizontalAdvance(text);
  };
  piece(e.name, own);
  const QStringList hint = panel_places::insertHint(e);
  for (int i = 0; i < hint.size(); ++i) {
    // The key and the md in blue, the brackets and the bar in the surface colour.
    const bool value = i == 1 || (hint.size() == 5 && i == 3);
    piece(hint[i], value ? kHintBlue : colors_.surface);
  }
}

void InsertPanel::mousePressEvent(QMouseEvent *event) {
  // Any other button stores -1, so its release cannot count as a tap.
  pressedRow_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
  event->accept();
}

void InsertPanel::mouseReleaseEvent(QMouseEvent *event) {
  const int row = rowAt(event->position().toPoint());
  // Press and release must hit the same row; dragging off it before letting go cancels the tap.
  const bool tap = event->button() == Qt::LeftButton && row >= 0 && row == pressedRow_;
  pressedRow_ = -1;
  event->accept();
  if (!tap || !onTool_) return;
  const QString type = entries_[row].type;
  guarded(lcToolPanel, "insert row", [&] { onTool_(type); });
}

void InsertPanel::wheelEvent(QWheelEvent *event) {
  guarded(lcToolPanel, "insert wheel", [&] {
    const QPoint pixels = event->pixelDelta();
    // Touchpads report pixels, used as they are; a wheel notch reports 120, which scrolls one row.
    // Turning the wheel away is positive and lowers the offset.
    const double dy = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * kRow;
    setScrollOffset(offset_ - dy);
  });
  event->accept();
}
