/*
 * Operates the emoji panel with mouse and wheel events on its window and reports what it shows. An
 * item is tried as the close button, then as a tab, then as an emoji, which may need scrolling or
 * a long press to reach. Positions are read from the picker just before each click, because
 * scrolling and tab changes move the cells. Success means the input was delivered; the effect is
 * left for the caller to observe.
 */
#include "emoji_actions.h"

#include "note_page/emoji_tool_panel.h"
#include "note_page/note_page.h"
#include "note_page/text_panels.h"
#include "page_actions.h"
#include "ui_kit/emoji_picker.h"
#include "ui_kit/emoji_table.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

namespace emoji_actions {
namespace {

enum class Mouse { press, release, click };

// The point is in the widget's own coordinates. Press and release can be sent apart, which the
// long press needs, and pending events are processed so that the widget's reaction is visible on
// return.
void mouse(QWidget *w, QPointF at, Mouse what) {
  QWindow *handle = w->window()->windowHandle();
  const QPoint p = w->mapTo(w->window(), at.toPoint());
  if (what != Mouse::release) QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, p);
  if (what != Mouse::press) QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, p);
  QCoreApplication::processEvents();
}

// Wheel notches over the grid until the cell lies wholly in view.
bool scrollTo(EmojiPicker *picker, qsizetype cell) {
  QWindow *handle = picker->window()->windowHandle();
  // Middle of the grid below the tab row, so the wheel lands on the grid: with a tab row of 40 and
  // a height of 400, y is 220.
  const QPointF centre(picker->width() / 2.0, (EmojiPicker::kTabRow + picker->height()) / 2.0);
  const QPoint at = picker->mapTo(picker->window(), centre.toPoint());
  for (int i = 0; i < 1000; ++i) {
    const QRectF r = picker->cellRect(cell);
    // Half a pixel of slack keeps fractional cell edges from counting as out of view.
    if (r.top() >= EmojiPicker::kTabRow - 0.5 && r.bottom() <= picker->height() + 0.5) return true;
    // 120 is one wheel notch. A cell above the grid's top needs a positive delta, which scrolls
    // back; one below needs a negative delta.
    QWheelEvent event(at, handle->mapToGlobal(at), QPoint(), QPoint(0, r.top() < EmojiPicker::kTabRow ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(handle, &event);
    QCoreApplication::processEvents();
    // A cell that did not move means the grid is at its end, so more notches would not help.
    if (picker->cellRect(cell) == r) return false;
  }
  return false;
}

std::optional<QString> tapEmoji(EmojiPicker *picker, const QString &text) {
  // An open tone dialog comes first, since its choices can include an emoji that is also a cell.
  if (const qsizetype tone = picker->toneChoices().indexOf(text); tone >= 0) {
    mouse(picker, picker->toneRect(tone).center(), Mouse::click);
    return std::nullopt;
  }
  qsizetype cell = picker->cells().indexOf(text);
  const bool toned = cell < 0;
  if (toned) {
    // A toned form: through the tone dialog of its cell.
    for (qsizetype i = 0; i < picker->cells().size() && cell < 0; ++i)
      if (emoji::tonesOf(picker->cells()[i]).contains(text)) cell = i;
  }
  if (cell < 0) return QStringLiteral("the emoji panel shows no %1").arg(text);
  if (!scrollTo(picker, cell)) return QStringLiteral("the emoji panel cannot scroll to %1").arg(text);
  const QPointF at = picker->cellRect(cell).center();
  if (!toned) {
    mouse(picker, at, Mouse::click);
    return std::nullopt;
  }
  mouse(picker, at, Mouse::press);
  // The button stays down while waiting, because the hold is what opens the dialog. The release is
  // sent even if the wait fails, so no button is left pressed.
  const bool opened = page_actions::waitFor([&] { return !picker->toneChoices().isEmpty(); });
  mouse(picker, at, Mouse::release);
  const qsizetype tone = picker->toneChoices().indexOf(text);
  if (!opened || tone < 0) return QStringLiteral("the tone dialog offers no %1").arg(text);
  mouse(picker, picker->toneRect(tone).center(), Mouse::click);
  return std::nullopt;
}

}  // namespace

std::optional<QString> tap(EmojiBox *box, const QString &item) {
  if (!box || !box->isVisible()) return QStringLiteral("the emoji panel is not shown");
  EmojiPicker *picker = box->picker();
  if (item == QLatin1String("close")) {
    mouse(box->closeButton(), box->closeButton()->rect().center(), Mouse::click);
    return std::nullopt;
  }
  if (item.startsWith(QLatin1String("tab:"))) {
    bool ok = false;
    const int tab = item.mid(4).toInt(&ok);
    // Valid tabs run from 0 to kTabs - 1; "tab:x" fails the number conversion and "tab:-1" the
    // range.
    if (!ok || tab < 0 || tab >= EmojiPicker::kTabs)
      return QStringLiteral("the emoji panel has no tab %1").arg(item.mid(4));
    mouse(picker, picker->tabRect(tab).center(), Mouse::click);
    return std::nullopt;
  }
  return tapEmoji(picker, item);
}

std::optional<QString> tap(NotePage *page, const QString &item) { return tap(page->textPanels()->emojiPanel(), item); }

OJson state(EmojiBox *box, QWidget *area) {
  // Visibility is judged relative to the area, so hidden ancestors above it do not matter here,
  // unlike in a tap, which needs the box really on screen.
  if (!box || !area || !box->isVisibleTo(area)) return nullptr;
  const QPoint at = box->mapTo(area, QPoint(0, 0));
  OJson o = OJson::object();
  o["x"] = at.x();
  o["y"] = at.y();
  o["tab"] = box->picker()->tab();
  OJson cells = OJson::array();
  for (const QString &t : box->picker()->cells()) cells.push_back(t.toStdString());
  o["cells"] = cells;
  OJson tones = OJson::array();
  for (const QString &t : box->picker()->toneChoices()) tones.push_back(t.toStdString());
  o["tones"] = tones;
  return o;
}

OJson state(NotePage *page) {
  if (!page) return nullptr;
  return state(page->textPanels()->emojiPanel(), page->pageArea());
}

}  // namespace emoji_actions
