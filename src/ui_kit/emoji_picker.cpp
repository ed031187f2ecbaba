/*
 * Shows a row of tabs above a scrolled grid of emoji and, after a long press on a cell that has
 * tones, a strip of choices beside that cell. reload() fills cells_ from the current tab, and
 * painting and hit testing then work from the same geometry, so what is drawn is what a click
 * hits. The strip hangs on an index into cells_ and on the scroll position, so it is closed before
 * either changes. Glyphs and pictures sit in static caches shared by all pickers.
 */
#include "ui_kit/emoji_picker.h"

#include "base/guarded.h"
#include "ui_kit/emoji_table.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcEmojiPicker, "ui.emoji_picker", QtWarningMsg)

namespace {

const QString kFamily = QStringLiteral("Noto Color Emoji");
const QColor kBlue(0x21, 0x96, 0xF3), kGrey(0x9E, 0x9E, 0x9E), kLine(0xE7, 0xE7, 0xE7);
// Clock, smiling face, paw, burger, runner, city, bulb, symbols, flag.
const char *const kTabIcons[EmojiPicker::kTabs] = {"\U0001F552", "\U0001F600", "\U0001F43E", "\U0001F354", "\U0001F3C3",
                                                   "\U0001F3D9", "\U0001F4A1", "\U0001F523", "\U0001F3F3"};

QFont emojiFont(int px) {
  QFont f(kFamily);
  f.setPixelSize(px);
  // The emoji font alone: no fallback to look up for each text.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

bool fontPresent() {
  // Asked once per process, so the font has to be registered before the first emoji is looked up;
  // one added later goes unnoticed.
  static const bool present = QFontDatabase::families().contains(kFamily);
  return present;
}

// The text as it is shaped and drawn: without the emoji presentation
// selector U+FE0F. Qt's font fallback gives the selector a font of its own,
// which splits a keycap or a "☎️" into runs the emoji font never ligates;
// the emoji font draws the form without it as the one intended glyph.
QString drawnText(const QString &text) {
  QString out = text;
  // The keycap of 1, written U+0031 U+FE0F U+20E3, is left with two code points.
  out.remove(QChar(0xFE0F));
  return out;
}

constexpr int kDrawnPx = EmojiPicker::kGlyph - 2, kBox = EmojiPicker::kGlyph + 4;

// The emoji's one glyph in the emoji font, shaped once; none when the font
// does not draw the text as one glyph.
const std::optional<QGlyphRun> &glyphOf(const QString &text) {
  // Failures are remembered too: a text the font cannot draw is stored as an empty value and not
  // shaped again. The reference returned points into the hash, so use it before the next lookup,
  // which may insert and move entries.
  static QHash<QString, std::optional<QGlyphRun>> known;
  const auto it = known.constFind(text);
  if (it != known.cend()) return *it;
  std::optional<QGlyphRun> glyph;
  const QString drawn = drawnText(text);
  const QList<uint> points = drawn.toUcs4();
  if (!fontPresent() || points.isEmpty()) return *known.insert(text, glyph);
  if (points.size() == 1) {
    // One code point is one glyph when the font has it; a layout would load
    // the glyph's bitmap only to measure the line.
    static const QRawFont raw = QRawFont::fromFont(emojiFont(kDrawnPx));
    // Font matching may quietly hand back another family, so the name is checked as well as the
    // character.
    if (raw.familyName() == kFamily && raw.supportsCharacter(points.first())) {
      glyph.emplace();
      glyph->setRawFont(raw);
      glyph->setGlyphIndexes(raw.glyphIndexesForString(drawn));
      glyph->setPositions({QPointF()});
    }
  } else {
    QTextLayout layout(drawn, emojiFont(kDrawnPx));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Glyph 0 is the font's missing-glyph shape. A sequence the font has no ligature for comes out
    // as several glyphs or runs; it is refused here, and reload() then leaves it out of the grid.
    if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 && runs[0].glyphIndexes()[0] != 0 &&
        runs[0].rawFont().familyName() == kFamily) {
      glyph = runs[0];
      // The layout's position includes its line's baseline; resetting it to the origin lets the
      // point given to drawGlyphRun() be the baseline itself.
      glyph->setPositions({QPointF()});
    }
  }
  return *known.insert(text, glyph);
}

// A picture of the emoji at the cell's glyph size, made once from its glyph.
const QPixmap &picture(const QString &text, qreal dpr) {
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(text);
  // One picture is kept per text, and a different pixel ratio replaces it, as when the window
  // moves to another screen.
  if (it != cache.end() && it->devicePixelRatio() == dpr) return *it;
  // The pixmap is sized in device pixels while the painter works in logical ones: a box of 32 at
  // ratio 2 has 64 pixels a side.
  QPixmap pm(QSize(kBox, kBox) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  if (const std::optional<QGlyphRun> &glyph = glyphOf(text)) {
    QPainter p(&pm);
    const QRawFont raw = glyph->rawFont();
    const double w = raw.advancesForGlyphIndexes(glyph->glyphIndexes()).value(0).x();
    // Centres the glyph by its advance and its line height; drawing starts at the baseline, so the
    // ascent is added. In a box of 32 with ascent 22 and descent 6 the top is at 2 and the
    // baseline at 24.
    p.drawGlyphRun(QPointF((kBox - w) / 2, (kBox - raw.ascent() - raw.descent()) / 2 + raw.ascent()), *glyph);
  }
  return *cache.insert(text, pm);
}

}  // namespace

bool EmojiPicker::drawable(const QString &text) { return glyphOf(text).has_value(); }

EmojiPicker::EmojiPicker(QWidget *parent) : QWidget(parent) {
  // paintEvent() begins by filling the whole widget with white, so Qt need not clear it first;
  // that fill has to stay.
  setAttribute(Qt::WA_OpaquePaintEvent);
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  connect(longPress_, &QTimer::timeout, this, guard(lcEmojiPicker, "long press", [this] { openToneDialog(); }));
}

void EmojiPicker::showEvent(QShowEvent *) {
  // The font is loaded and the cells shaped when the picker is first shown.
  if (!loaded_) reload();
}

void EmojiPicker::reload() {
  loaded_ = true;
  // Has to come before the cells are replaced, since toneCell_ is an index into the old ones.
  closeToneDialog();
  QStringList all;
  if (tab_ == 0) {
    all = emoji::recents();
  } else {
    // Tab 0 is taken by the recent list, so the groups are shifted by one: tab 3 shows group 2.
    const auto group = emoji::Group(tab_ - 1);
    for (const emoji::Entry &e : emoji::table())
      if (e.group == group) all.append(e.text);
  }
  cells_.clear();
  for (const QString &t : all)
    if (drawable(t)) cells_.append(t);
  scroll_ = 0;
  update();
}

void EmojiPicker::setTab(int tab) {
  // A mouse release can land outside the widget, and its position then maps to a tab beyond either
  // end.
  tab = std::clamp(tab, 0, kTabs - 1);
  if (tab == tab_) return;
  tab_ = tab;
  reload();
  emit tabChanged(tab_);
}

bool EmojiPicker::pick(const QString &text) {
  // Accepts just what is on offer now, in the grid or the strip; other texts change nothing and
  // return false.
  if (!cells_.contains(text) && !toneChoices_.contains(text)) return false;
  closeToneDialog();
  emoji::addRecent(text);
  emit picked(text);
  return true;
}

double EmojiPicker::cellSize() const { return width() / double(kColumns); }

// Rounds up: kColumns + 1 cells take two rows, and no cells take none.
int EmojiPicker::rowsShown() const { return int((cells_.size() + kColumns - 1) / kColumns); }

QRectF EmojiPicker::cellRect(qsizetype index) const {
  const double c = cellSize();
  // Index kColumns + 2 is the third cell of the second row. The result is in widget coordinates
  // with the scroll taken off, so it can lie behind the tabs or below the widget.
  return QRectF(double(index % kColumns) * c, kTabRow + double(index / kColumns) * c - scroll_, c, c);
}

QRectF EmojiPicker::tabRect(int tab) const {
  const double w = width() / double(kTabs);
  return QRectF(tab * w, 0, w, kTabRow - 2);
}

qsizetype EmojiPicker::cellAt(QPointF at) const {
  if (at.y() < kTabRow || at.x() < 0 || at.x() >= width()) return -1;
  const double c = cellSize();
  // The inverse of cellRect(): the scroll is added back before dividing by the cell size. The
  // blank places after the last cell give -1.
  const qsizetype i = qsizetype((at.y() - kTabRow + scroll_) / c) * kColumns + qsizetype(at.x() / c);
  return i < cells_.size() ? i : -1;
}

QStringList EmojiPicker::tonesOfCell(qsizetype index) const {
  // Takes the -1 of cellAt() as having no tones, so callers need not check it.
  if (index < 0 || index >= cells_.size()) return {};
  QStringList tones = emoji::tonesOf(cells_[index]);
  tones.removeIf([](const QString &t) { return !drawable(t); });
  return tones;
}

// The dialog: one row of choices over the pressed cell (under it when there
// is no room above), kept inside the picker.
QRectF EmojiPicker::toneRect(qsizetype index) const {
  if (index < 0 || index >= toneChoices_.size()) return {};
  const double c = cellSize(), pad = 4;
  const QRectF cell = cellRect(toneCell_);
  const double w = double(toneChoices_.size()) * c + 2 * pad, h = c + 2 * pad;
  // With cells of 34 and six choices the strip is 212 wide and 42 high. For a cell centred at 17
  // the left edge would be -89 and is held at 0. The inner max keeps the clamp's bounds in order
  // when the strip is wider than the picker.
  const double left = std::clamp(cell.center().x() - w / 2, 0.0, std::max(0.0, width() - w));
  // The strip needs its height plus a gap of 6 above the cell. With cells of 34 that is 48, so at
  // scroll 0 the first two rows open downwards and the third upwards.
  const double top = cell.top() - h - 6 >= kTabRow ? cell.top() - h - 6 : cell.bottom() + 6;
  return QRectF(left + pad + double(index) * c, top + pad, c, c);
}

qsizetype EmojiPicker::toneAt(QPointF at) const {
  for (qsizetype i = 0; i < toneChoices_.size(); ++i)
    if (toneRect(i).contains(at)) return i;
  return -1;
}

void EmojiPicker::openToneDialog() {
  const QStringList tones = tonesOfCell(pressed_);
  if (tones.isEmpty()) return;
  toneCell_ = pressed_;
  pressed_ = -1;
  // The button is still down: its release leaves the dialog open.
  heldOpen_ = true;
  // The untoned form comes first, so a cell from the recent list that already has a tone still
  // offers the plain one.
  toneChoices_ = QStringList{emoji::untoned(cells_[toneCell_])} + tones;
  update();
  emit toneDialogChanged(true);
}

void EmojiPicker::closeToneDialog() {
  // These resets run even with no strip open, so they also cancel a press in progress: after a
  // scroll under a held button, the release finds pressed_ at -1 and picks nothing.
  longPress_->stop();
  pressed_ = -1;
  heldOpen_ = false;
  if (toneChoices_.isEmpty()) return;
  toneChoices_.clear();
  toneCell_ = -1;
  update();
  emit toneDialogChanged(false);
}

void EmojiPicker::setScroll(double y) {
  // Ten rows of 34 in a grid 204 high can scroll by 340 - 204 = 136; when all rows fit, the limit
  // is 0.
  const double max = std::max(0.0, rowsShown() * cellSize() - (height() - kTabRow));
  y = std::clamp(y, 0.0, max);
  // A wheel turn at either end moves nothing and so leaves the strip open.
  if (y == scroll_) return;
  closeToneDialog();
  scroll_ = y;
  update();
}

// The cell size follows the width and the limit follows the height, so the old position is clamped
// again.
void EmojiPicker::resizeEvent(QResizeEvent *) { setScroll(scroll_); }

void EmojiPicker::paintEvent(QPaintEvent *) {
  guarded(lcEmojiPicker, "paint", [&] {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (int i = 0; i < kTabs; ++i) {
      const QRectF box = tabRect(i);
      p.setOpacity(i == tab_ ? 1.0 : 0.45);
      const QPixmap &icon = picture(QString::fromUtf8(kTabIcons[i]), devicePixelRatioF());
      // width() counts device pixels: 64 at ratio 2 gives 64 / 2 / 2 = 16, half the logical size.
      p.drawPixmap(box.center() - QPointF(icon.width(), icon.height()) / 2 / icon.devicePixelRatio(), icon);
    }
    p.setOpacity(1);
    const QRectF current = tabRect(tab_);
    p.fillRect(QRectF(current.left(), kTabRow - 2, current.width(), 2), kBlue);
    p.fillRect(QRectF(0, kTabRow - 1, width(), 1), kLine);
    const QRectF grid(0, kTabRow, width(), height() - kTabRow);
    // Keeps a row that is partly scrolled out from painting over the tabs.
    p.setClipRect(grid);
    if (cells_.isEmpty() && tab_ == 0) {
      QFont f = font();
      f.setPixelSize(20);
      p.setFont(f);
      p.setPen(QColor(0, 0, 0, 66));
      p.drawText(grid, Qt::AlignCenter, kEmptyText);
      return;
    }
    // Only the rows in view are drawn.
    const double c = cellSize();
    const qsizetype first = qsizetype(scroll_ / c) * kColumns;
    // With cells of 34, scroll 50 and a grid 204 high, rows 1 to 7 are drawn; the min stops at the
    // last cell of a short final row.
    const qsizetype last = std::min(cells_.size(), (qsizetype((scroll_ + grid.height()) / c) + 1) * kColumns);
    p.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = first; i < last; ++i) {
      const QRectF cell = cellRect(i);
      const QPixmap &pm = picture(cells_[i], devicePixelRatioF());
      p.drawPixmap(cell.center() - QPointF(pm.width(), pm.height()) / 2 / pm.devicePixelRatio(), pm);
      if (!emoji::tonesOf(cells_[i]).isEmpty()) {
        const QPointF corner = cell.bottomRight() - QPointF(3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(kGrey);
        p.drawPolygon(QPolygonF{corner, corner - QPointF(5, 0), corner - QPointF(0, 5)});
      }
    }
    if (!toneChoices_.isEmpty()) paintToneDialog(p);
  });
}

void EmojiPicker::paintToneDialog(QPainter &p) const {
  const QRectF first = toneRect(0), last = toneRect(toneChoices_.size() - 1);
  // The 4 has to match the padding in toneRect(), so that the frame is the one the choices were
  // placed in.
  const QRectF box = first.united(last).adjusted(-4, -4, 4, 4);
  const QRectF cell = cellRect(toneCell_);
  p.setPen(QPen(kLine, 1));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, 6, 6);
  // The indicator points at the pressed cell.
  const double x = std::clamp(cell.center().x(), box.left() + 8, box.right() - 8);
  // Works out from the geometry on which side toneRect() put the strip; the tip then reaches 5
  // into the gap of 6.
  const bool above = box.bottom() <= cell.top();
  const double edge = above ? box.bottom() : box.top(), tip = above ? edge + 5 : edge - 5;
  p.setPen(Qt::NoPen);
  p.setBrush(kGrey);
  p.drawPolygon(QPolygonF{QPointF(x - 6, edge), QPointF(x + 6, edge), QPointF(x, tip)});
  for (qsizetype i = 0; i < toneChoices_.size(); ++i) {
    const QPixmap &pm = picture(toneChoices_[i], devicePixelRatioF());
    p.drawPixmap(toneRect(i).center() - QPointF(pm.width(), pm.height()) / 2 / pm.devicePixelRatio(), pm);
  }
}

void EmojiPicker::mousePressEvent(QMouseEvent *event) {
  guarded(lcEmojiPicker, "press", [&] {
    // While the strip is open a press does nothing; the release decides between picking and
    // closing.
    if (event->button() != Qt::LeftButton || !toneChoices_.isEmpty()) return;
    pressed_ = cellAt(event->position());
    if (!tonesOfCell(pressed_).isEmpty()) longPress_->start();
  });
}

void EmojiPicker::mouseReleaseEvent(QMouseEvent *event) {
  guarded(lcEmojiPicker, "tap", [&] {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (!toneChoices_.isEmpty()) {
      // The release that ends the long press is spent here; the next one acts on the strip.
      if (heldOpen_) {
        heldOpen_ = false;
        return;
      }
      const qsizetype tone = toneAt(at);
      if (tone >= 0) pick(toneChoices_[tone]);
      else closeToneDialog();
      return;
    }
    const qsizetype pressed = pressed_;
    longPress_->stop();
    pressed_ = -1;
    // A tab reacts to the release alone, wherever the press began; a cell needs both on the same
    // index, so dragging off it cancels.
    if (at.y() < kTabRow) return setTab(int(at.x() / (width() / double(kTabs))));
    const qsizetype i = cellAt(at);
    if (i >= 0 && i == pressed) pick(cells_[i]);
  });
}

void EmojiPicker::wheelEvent(QWheelEvent *event) {
  // A usual wheel notch is 120 units, which scrolls by 30 px; turning away from the user is
  // positive and moves towards the top.
  guarded(lcEmojiPicker, "wheel", [&] { setScroll(scroll_ - event->angleDelta().y() / 4.0); });
}
