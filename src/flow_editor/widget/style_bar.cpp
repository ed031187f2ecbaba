/*
 * Lays out labelled groups of combo boxes and icon buttons on a coloured box, with a shadow
 * painted beneath. A caller opens a group with addGroup(), fills the returned layout through
 * addBox(), addButton() or addAlignments(), calls addGap() before a group to be set apart, and
 * ends with finish(). placeGroups() does the placing, then and after a change of width or font: in
 * one row while the groups' narrowest widths fit, wrapped into rows otherwise. The icons are drawn
 * in code, so a new colour means drawing them again.
 */
#include "flow_editor/widget/style_bar.h"

#include "base/connect_guarded.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace {

QPixmap glyphPixmap(StyleGlyph glyph, const QColor &color, int size, qreal dpr) {
  // The pixmap is sized in device pixels but painted in logical ones: size 20 at ratio 2 gives 40
  // x 40 pixels, drawn on as 0 to 20.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Shapes are laid out on a grid of 20 units, so they scale with the size; at size 40 one unit is
  // 2.
  const qreal s = size, u = s / 20.0;
  QPen pen(color, 1.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  auto lines = [&](const QList<QPair<qreal, qreal>> &spans) {
    // Four text lines; each span is the line's start and end in twentieths.
    qreal y = 4;
    for (const auto &[from, to] : spans) {
      p.drawLine(QPointF(from * u, y * u), QPointF(to * u, y * u));
      y += 4;
    }
  };
  switch (glyph) {
  case StyleGlyph::textColor: {
    // An "A" over a bar in the glyph's colour.
    QPainterPath a;
    a.moveTo(5 * u, 14 * u);
    a.lineTo(10 * u, 2.5 * u);
    a.lineTo(15 * u, 14 * u);
    a.moveTo(7 * u, 10 * u);
    a.lineTo(13 * u, 10 * u);
    p.drawPath(a);
    p.fillRect(QRectF(3 * u, 16 * u, 14 * u, 2.5 * u), color);
    break;
  }
  case StyleGlyph::bold: {
    QFont f;
    f.setPixelSize(int(s * 0.8));
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("B"));
    break;
  }
  case StyleGlyph::alignLeft:
    lines({{3, 17}, {3, 12}, {3, 17}, {3, 12}});
    break;
  case StyleGlyph::alignCenter:
    lines({{3, 17}, {6, 14}, {3, 17}, {6, 14}});
    break;
  case StyleGlyph::alignRight:
    lines({{3, 17}, {8, 17}, {3, 17}, {8, 17}});
    break;
  case StyleGlyph::fill: {
    // A tilted bucket with a drop.
    QPainterPath bucket;
    bucket.moveTo(4 * u, 9 * u);
    bucket.lineTo(10 * u, 3 * u);
    bucket.lineTo(16 * u, 9 * u);
    bucket.lineTo(10 * u, 15 * u);
    bucket.closeSubpath();
    p.drawPath(bucket);
    p.setBrush(color);
    p.drawEllipse(QPointF(16.5 * u, 14.5 * u), 1.6 * u, 1.6 * u);
    break;
  }
  case StyleGlyph::borderColor:
    p.drawRoundedRect(QRectF(3.5 * u, 3.5 * u, 13 * u, 13 * u), 2 * u, 2 * u);
    p.setPen(QPen(color, 1.2 * u, Qt::DotLine));
    p.drawRect(QRectF(7 * u, 7 * u, 6 * u, 6 * u));
    break;
  case StyleGlyph::lineColor:
    // A bent line over a bar.
    p.drawPolyline(QPolygonF({QPointF(3 * u, 12 * u), QPointF(8 * u, 5 * u), QPointF(12 * u, 10 * u),
                              QPointF(17 * u, 3 * u)}));
    p.fillRect(QRectF(3 * u, 16 * u, 14 * u, 2.5 * u), color);
    break;
  case StyleGlyph::palette: {
    // A painter's palette with three wells.
    QPainterPath palette;
    palette.addEllipse(QRectF(2.5 * u, 3 * u, 15 * u, 14 * u));
    p.drawPath(palette);
    p.setBrush(color);
    for (const QPointF &c : {QPointF(7 * u, 7.5 * u), QPointF(11.5 * u, 6.5 * u), QPointF(14 * u, 10 * u)})
      p.drawEllipse(c, 1.3 * u, 1.3 * u);
    break;
  }
  }
  return pm;
}

}  // namespace

// The box takes kHeight of the bar's height; paintEvent() uses the strip below it for the shadow.
// The palette set on the box is inherited by the labels, combo boxes and buttons added to it
// later.
StyleBar::StyleBar(const StyleBarColors &colors, int width, QWidget *parent) : QWidget(parent), colors_(colors) {
  setFixedSize(width, kBoxHeight);
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("styleBarBox"));
  box_->setGeometry(0, 0, width, kHeight);
  box_->setAutoFillBackground(true);
  QPalette p = box_->palette();
  p.setColor(QPalette::Window, colors.onSecondary);
  p.setColor(QPalette::WindowText, colors.surface);
  p.setColor(QPalette::ButtonText, colors.surface);
  p.setColor(QPalette::Text, colors.surface);
  p.setColor(QPalette::Button, colors.onSecondary);
  p.setColor(QPalette::Base, colors.onSecondary);
  box_->setPalette(p);
}

void StyleBar::paintEvent(QPaintEvent *) {
  // The box's shadow, blur 6: fading below the box (a graphics effect would
  // blur the whole bar again for every button that repaints).
  QPainter p(this);
  QColor from = colors_.shadow.isValid() ? colors_.shadow : QColor(Qt::black);
  QColor to = from;
  to.setAlpha(0);
  // Read at paint time, so the shadow moves down with the box when the groups wrap into more rows.
  const int bottom = box_->height();
  QLinearGradient fade(0, bottom, 0, bottom + kShadow);
  fade.setColorAt(0, from);
  fade.setColorAt(1, to);
  p.fillRect(QRect(0, bottom, width(), kShadow), fade);
}

void StyleBar::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A font from a new parent changes what the labels take.
  if (event->type() == QEvent::FontChange) placeGroups();
}

void StyleBar::setBarWidth(int width) {
  if (width == this->width()) return;
  setFixedWidth(width);
  placeGroups();
}

// Asks the layout, not the widget: the widget's own minimum is the fixed width it was last given,
// which would keep a group from shrinking again.
int StyleBar::narrowest(const Group &g) { return g.widget->layout()->minimumSize().width(); }

// The width passed to addGroup() gives way to content that needs more: 100 asked with 120 needed
// gives 120.
int StyleBar::widest(const Group &g) { return std::max(g.width, narrowest(g)); }

void StyleBar::placeGroups() {
  int full = 0, least = 0;
  for (const Group &g : groups_) {
    full += widest(g);
    least += narrowest(g);
  }
  const int room = width() - 2 * kMargin - gaps_;
  const bool oneRow = room >= least;
  // Beyond their narrowest, the groups share the room in proportion to what each would take more.
  const double share = room >= full || full == least ? 1.0 : std::max(0, room - least) / double(full - least);
  int x = kMargin, y = 0;
  for (const Group &g : groups_) {
    const int least1 = narrowest(g);
    const int w = oneRow ? least1 + int(std::floor((widest(g) - least1) * share)) : least1;
    // A row's first group has no gap before it. Standing at the margin, it also stays in its row
    // when it is too wide, as a new row would give it no more space.
    int gap = x == kMargin ? 0 : g.gap;
    // Wrapped, a group that would cross the right margin opens the next row.
    if (!oneRow && x > kMargin && x + gap + w > width() - kMargin) {
      x = kMargin;
      y += kHeight;
      gap = 0;
    }
    if (g.widget->width() != w) g.widget->setFixedWidth(w);
    g.widget->move(x + gap, y);
    x += gap + w;
  }
  box_->setGeometry(0, 0, width(), y + kHeight);
  // y is the top of the last row, so with two rows the bar is one kHeight taller than with one.
  setFixedHeight(y + kBoxHeight);
}

// Returns the layout for the caller to fill after the label. The group takes up the gap collected
// since the previous one, and gets its position in placeGroups().
QHBoxLayout *StyleBar::addGroup(const QString &label, int width) {
  auto *group = new QWidget(box_);
  group->setFixedSize(width, kHeight);
  auto *layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *text = new QLabel(label, group);
  QFont f = text->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  text->setFont(f);
  layout->addWidget(text);
  layout->addSpacing(8);
  groups_.append({text, group, width, nextGap_});
  nextGap_ = 0;
  return layout;
}

// Calls add up until the next group: 4 and then 8 put 12 before it. The total in gaps_ is kept for
// working out the room in a row.
void StyleBar::addGap(int width) {
  nextGap_ += width;
  gaps_ += width;
}

// The smallest bar width at which placeGroups() still keeps one row.
int StyleBar::contentWidth() const {
  int least = 2 * kMargin + gaps_;
  for (const Group &g : groups_) least += narrowest(g);
  return least;
}

// Enough for the most demanding group in a row of its own; gaps don't count, since a row's first
// group has none.
int StyleBar::leastWidth() const {
  int widest = 0;
  for (const Group &g : groups_) widest = std::max(widest, narrowest(g));
  return 2 * kMargin + widest;
}

// The box becomes a child of the group's widget, which is where boxesOfGroup() searches for it.
// Entries keep the order of the values, so current is an index into them.
QComboBox *StyleBar::addBox(QHBoxLayout *group, const QStringList &values, int current, int width) {
  auto *combo = new QComboBox(group->parentWidget());
  combo->setFixedWidth(width);
  combo->setFocusPolicy(Qt::NoFocus);
  QFont f = combo->font();
  f.setPixelSize(14);
  f.setWeight(QFont::Normal);
  combo->setFont(f);
  QFont itemFont = f;
  itemFont.setPixelSize(12);
  for (const QString &v : values) {
    combo->addItem(itemText(v));
    // The list's entries get the 12 px font, while the box itself keeps 14 px.
    combo->setItemData(combo->count() - 1, itemFont, Qt::FontRole);
  }
  // Set before the caller receives the box and can connect to it, so the starting value sets off
  // none of its handlers.
  combo->setCurrentIndex(current);
  group->addWidget(combo);
  return combo;
}

QToolButton *StyleBar::addButton(QHBoxLayout *group, StyleGlyph glyph, const QString &tip, int size) {
  auto *b = new QToolButton(group->parentWidget());
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  // Leaves 6 px around the icon: a 20 px glyph sits in a 32 px button.
  b->setFixedSize(size + 12, size + 12);
  setGlyph(b, glyph, colors_.surface, size);
  group->addWidget(b);
  return b;
}

void StyleBar::setGlyph(QToolButton *button, StyleGlyph glyph, const QColor &color, int size) {
  const qreal dpr = button->devicePixelRatioF();
  button->setIconSize(QSize(size, size));
  button->setIcon(QIcon(glyphPixmap(glyph, color, size, dpr)));
  button->setProperty("glyphColor", color);
}

AlignmentButtons StyleBar::addAlignments(QHBoxLayout *group, std::function<void(Alignment)> pick) {
  const std::array<std::tuple<StyleGlyph, const char16_t *, Alignment>, 3> aligns{{
      {StyleGlyph::alignLeft, u"左对齐", Alignment::centerLeft},
      {StyleGlyph::alignCenter, u"居中", Alignment::center},
      {StyleGlyph::alignRight, u"右对齐", Alignment::centerRight},
  }};
  AlignmentButtons out;
  for (const auto &[glyph, tip, alignment] : aligns) {
    QToolButton *b = addButton(group, glyph, QString::fromUtf16(tip), 20);
    // Kept on the button because paintTextToggles() gets only buttons and alignments, and needs
    // the glyph to draw it again.
    b->setProperty("glyph", int(glyph));
    out.append({b, alignment});
    connectGuarded(b, &QToolButton::clicked, this, [pick, a = alignment] { pick(a); });
  }
  return out;
}

// Redraws every toggle passed in, so the one that was on before needs no tracking. An alignment
// matching none of the buttons leaves them all in the off colour.
void StyleBar::paintTextToggles(QToolButton *bold, bool isBold, const AlignmentButtons &alignments, Alignment current,
                                const QColor &on, const QColor &off) {
  setGlyph(bold, StyleGlyph::bold, isBold ? on : off, 22);
  for (const auto &[button, alignment] : alignments)
    setGlyph(button, StyleGlyph(button->property("glyph").toInt()), current == alignment ? on : off, 20);
}

// To be called once, after the last group is filled: each call adds another stretch. The stretch
// takes a group's spare width at its end, keeping the label and controls together at the left, and
// adds nothing to the narrowest width.
void StyleBar::finish() {
  for (const Group &g : groups_) static_cast<QHBoxLayout *>(g.widget->layout())->addStretch();
  placeGroups();
}

QList<QLabel *> StyleBar::groupLabels() const {
  QList<QLabel *> out;
  for (const Group &g : groups_) out << g.label;
  return out;
}

// The first group with this label decides; an unknown label gives an empty list.
QList<QComboBox *> StyleBar::boxesOfGroup(const QString &label) const {
  for (const Group &g : groups_)
    if (g.label->text() == label) return g.widget->findChildren<QComboBox *>();
  return {};
}

// isHidden() is true just for buttons hidden explicitly, so the search also works before the bar
// is shown. Where several share a tip, the first one not hidden is returned, and null if there is
// none.
QToolButton *StyleBar::button(const QString &tip) const {
  for (QToolButton *b : box_->findChildren<QToolButton *>())
    if (b->toolTip() == tip && !b->isHidden()) return b;
  return nullptr;
}
