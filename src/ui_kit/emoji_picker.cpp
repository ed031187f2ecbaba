#include "ui_kit/emoji_picker.h"

#include "base/guarded.h"
#include "ui_kit/emoji_table.h"

#include <QFontDatabase>
#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcEmojiPicker, "ui.emoji_picker", QtWarningMsg)

namespace {

const QString kFamily = QStringLiteral("Noto Color Emoji");
const QColor kBlue(0x21, 0x96, 0xF3), kGrey(0x9E, 0x9E, 0x9E);
// Clock, smiling face, paw, burger, runner, city, bulb, symbols, flag.
const char *const kTabIcons[EmojiPicker::kTabs] = {"\U0001F552", "\U0001F600", "\U0001F43E", "\U0001F354", "\U0001F3C3",
                                                   "\U0001F3D9", "\U0001F4A1", "\U0001F523", "\U0001F3F3"};

QFont emojiFont(int px) {
  QFont f(kFamily);
  f.setPixelSize(px);
  return f;
}

bool fontPresent() {
  static const bool present = QFontDatabase::families().contains(kFamily);
  return present;
}

// The text as it is shaped and drawn: without the emoji presentation
// selector U+FE0F. Qt's font fallback gives the selector a font of its own,
// which splits a keycap or a "☎️" into runs the emoji font never ligates;
// the emoji font draws the form without it as the one intended glyph.
QString drawnText(const QString &text) {
  QString out = text;
  out.remove(QChar(0xFE0F));
  return out;
}

// A picture of the emoji at the cell's glyph size, made once.
const QPixmap &picture(const QString &text, qreal dpr) {
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(text);
  if (it != cache.end() && it->devicePixelRatio() == dpr) return *it;
  QPixmap pm(QSize(EmojiPicker::kGlyph + 4, EmojiPicker::kGlyph + 4) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setFont(emojiFont(EmojiPicker::kGlyph - 2));
  p.drawText(QRectF(0, 0, EmojiPicker::kGlyph + 4, EmojiPicker::kGlyph + 4), Qt::AlignCenter, drawnText(text));
  p.end();
  return *cache.insert(text, pm);
}

}  // namespace

bool EmojiPicker::drawable(const QString &text) {
  if (!fontPresent()) return false;
  static QHash<QString, bool> known;
  const auto it = known.constFind(text);
  if (it != known.cend()) return *it;
  QTextLayout layout(drawnText(text), emojiFont(kGlyph));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  int glyphs = 0;
  bool inFont = true;
  for (const QGlyphRun &run : layout.glyphRuns()) {
    glyphs += int(run.glyphIndexes().size());
    inFont = inFont && run.rawFont().familyName() == kFamily;
    for (quint32 g : run.glyphIndexes()) inFont = inFont && g != 0;
  }
  const bool ok = glyphs == 1 && inFont;
  known.insert(text, ok);
  return ok;
}

EmojiPicker::EmojiPicker(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  reload();
}

void EmojiPicker::reload() {
  QStringList all;
  if (tab_ == 0) {
    all = emoji::recents();
  } else {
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
  tab = std::clamp(tab, 0, kTabs - 1);
  if (tab == tab_) return;
  tab_ = tab;
  reload();
  emit tabChanged(tab_);
}

bool EmojiPicker::pick(const QString &text) {
  if (!cells_.contains(text)) return false;
  emoji::addRecent(text);
  emit picked(text);
  return true;
}

double EmojiPicker::cellSize() const { return width() / double(kColumns); }

int EmojiPicker::rowsShown() const { return int((cells_.size() + kColumns - 1) / kColumns); }

void EmojiPicker::setScroll(double y) {
  const double max = std::max(0.0, rowsShown() * cellSize() - (height() - kTabRow));
  y = std::clamp(y, 0.0, max);
  if (y == scroll_) return;
  scroll_ = y;
  update();
}

void EmojiPicker::resizeEvent(QResizeEvent *) { setScroll(scroll_); }

void EmojiPicker::paintEvent(QPaintEvent *) {
  guarded(lcEmojiPicker, "paint", [&] {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const double tabW = width() / double(kTabs);
    for (int i = 0; i < kTabs; ++i) {
      const QRectF box(i * tabW, 0, tabW, kTabRow - 2);
      p.setOpacity(i == tab_ ? 1.0 : 0.45);
      const QPixmap &icon = picture(QString::fromUtf8(kTabIcons[i]), devicePixelRatioF());
      if (fontPresent()) p.drawPixmap(box.center() - QPointF(icon.width(), icon.height()) / 2 / icon.devicePixelRatio(), icon);
    }
    p.setOpacity(1);
    p.fillRect(QRectF(tab_ * tabW, kTabRow - 2, tabW, 2), kBlue);
    p.fillRect(QRectF(0, kTabRow - 1, width(), 1), QColor(0xE7, 0xE7, 0xE7));
    const QRectF grid(0, kTabRow, width(), height() - kTabRow);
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
    const int first = int(scroll_ / c), last = int((scroll_ + grid.height()) / c);
    for (int row = first; row <= last; ++row)
      for (int col = 0; col < kColumns; ++col) {
        const qsizetype i = qsizetype(row) * kColumns + col;
        if (i >= cells_.size()) return;
        const QPixmap &pm = picture(cells_[i], devicePixelRatioF());
        const QPointF centre(col * c + c / 2, kTabRow + row * c + c / 2 - scroll_);
        p.drawPixmap(centre - QPointF(pm.width(), pm.height()) / 2 / pm.devicePixelRatio(), pm);
      }
  });
}

void EmojiPicker::mouseReleaseEvent(QMouseEvent *event) {
  guarded(lcEmojiPicker, "tap", [&] {
    const QPointF at = event->position();
    if (at.y() < kTabRow) return setTab(int(at.x() / (width() / double(kTabs))));
    const double c = cellSize();
    const int col = int(at.x() / c), row = int((at.y() - kTabRow + scroll_) / c);
    const qsizetype i = qsizetype(row) * kColumns + col;
    if (col < kColumns && i >= 0 && i < cells_.size()) pick(cells_[i]);
  });
}

void EmojiPicker::wheelEvent(QWheelEvent *event) {
  guarded(lcEmojiPicker, "wheel", [&] { setScroll(scroll_ - event->angleDelta().y() / 4.0); });
}
