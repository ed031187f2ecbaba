/*
 * Drives style bars and the colour dialog with synthesized mouse clicks, returning an error text
 * or nullopt once the clicks are made. choose finds a group and item in the shown bar, pickColor a
 * swatch in the overlay's top layer. Both go through click, which runs pending events so that the
 * next lookup sees the click's effect. They expect values that isChoice and isColorAnswer accept
 * and do not check the form again.
 */
#include "style_bar_actions.h"

#include "flow_editor/widget/style_bar.h"
#include "ui_kit/color_dialog.h"
#include "ui_kit/color_palette.h"
#include "ui_kit/color_swatch.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/small_outline_btn.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

namespace style_bar_actions {
namespace {

void click(QWidget *w, QPoint at) {
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
  QCoreApplication::processEvents();
}

void click(QWidget *w) { click(w, w->rect().center()); }

// Tests the condition before the deadline, so one that already holds succeeds even with ms 0.
// Events are processed between the tests, since the awaited change comes from the event loop.
bool waitFor(const std::function<bool()> &done, int ms = 30000) {
  QDeadlineTimer t(ms);
  while (!done()) {
    if (t.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Works on its by-value copy, so the label on screen keeps its text: "| 字体 :" is compared as "字体".
QString bare(QString label) {
  static const QRegularExpression strip(QStringLiteral("[|\\s:]"));
  return label.remove(strip);
}

// The topmost visible bar: the last one shown in stacking order.
StyleBar *topBar(QWidget *window) {
  StyleBar *top = nullptr;
  for (StyleBar *bar : window->findChildren<StyleBar *>())
    if (bar->isVisible()) top = bar;
  return top;
}

}  // namespace

// With "a=" the sign is at 1 and the size is 2, so 1 < 1 fails; "=b" fails on position 0. Only the
// first "=" separates, so "a=b=c" means group "a" and item "b=c".
bool isChoice(const QString &value) {
  const qsizetype eq = value.indexOf(u'=');
  return eq > 0 && eq < value.size() - 1;
}

bool isColorAnswer(const QString &value) {
  // All eight hex digits are required: "#FF0000" is refused, "#FFFF0000" passes.
  static const QRegularExpression argb(QStringLiteral("^#[0-9A-Fa-f]{8}$"));
  return value == QLatin1String("cancel") || argb.match(value).hasMatch();
}

std::optional<QString> choose(QWidget *window, const QString &value) {
  const qsizetype eq = value.indexOf(u'=');
  const QString group = value.left(eq), item = value.mid(eq + 1);
  StyleBar *bar = topBar(window);
  if (!bar) return QStringLiteral("no style bar is shown");
  for (QLabel *label : bar->groupLabels()) {
    if (bare(label->text()) != group) continue;
    // boxesOfGroup takes the label's raw text, not the stripped form used for the comparison
    // above.
    for (QComboBox *box : bar->boxesOfGroup(label->text())) {
      const int i = box->findText(StyleBar::itemText(item));
      // A group can have several boxes. One without the item is passed over, and the buttons are
      // tried once no box offers it.
      if (i < 0) continue;
      click(box);
      QAbstractItemView *view = box->view();
      if (!waitFor([&] { return view->isVisible(); })) return QStringLiteral("the box of %1 did not open").arg(group);
      // A long list may hold the item outside the visible part; scrolling first gives it a
      // rectangle that can be clicked.
      view->scrollTo(view->model()->index(i, 0));
      // A box opened by a press ignores releases for a double-click interval
      // (the release of that press): the item is clicked after it, as a user
      // would.
      QDeadlineTimer pause(QApplication::doubleClickInterval() + 50);
      while (!pause.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      // Item rectangles may run wider than the popup: the click goes to the visible middle.
      const QRect itemRect = view->visualRect(view->model()->index(i, 0));
      click(view->viewport(), QPoint(view->viewport()->width() / 2, itemRect.center().y()));
      if (!waitFor([&] { return !view->isVisible(); })) return QStringLiteral("the box of %1 stayed open").arg(group);
      return std::nullopt;
    }
    // A radio or toggle of the group captioned ITEM.
    for (QAbstractButton *b : label->parentWidget()->findChildren<QAbstractButton *>())
      if (b->text() == item && b->isVisible()) {
        click(b);
        return std::nullopt;
      }
    // The first group of that name decides; a later label with the same text is not searched.
    return QStringLiteral("group %1 offers no %2").arg(group, item);
  }
  return QStringLiteral("the style bar has no group %1").arg(group);
}

std::optional<QString> pickColor(DialogOverlay *overlay, const QString &value) {
  QWidget *layer = overlay ? overlay->topLayer() : nullptr;
  ColorDialog *card = layer ? layer->findChild<ColorDialog *>() : nullptr;
  if (!card) return QStringLiteral("no colour dialog is open");
  if (value == QLatin1String("cancel")) {
    click(card->cancelButton());
    return std::nullopt;
  }
  // Eight digits are read with alpha first. The rgba() comparisons below include alpha, so
  // #80FF0000 does not match an opaque red swatch.
  const QColor wanted = QColor::fromString(value);
  // A dialog of plain circles: the circle of that colour.
  if (card->shadeSwatches().isEmpty()) {
    for (ColorSwatch *s : card->mainSwatches())
      if (s->color().rgba() == wanted.rgba()) {
        click(s);
        click(card->okButton());
        return std::nullopt;
      }
  }
  const std::optional<int> swatch = color_palette::swatchOf(wanted);
  if (!swatch) return QStringLiteral("no swatch of colour %1").arg(value);
  // The main swatch is clicked before the shades are read, because a shade is reached through its
  // main swatch. If the main swatch already has the wanted colour, the shade step is skipped.
  click(card->mainSwatches()[*swatch]);
  if (card->mainSwatches()[*swatch]->color().rgba() != wanted.rgba()) {
    ColorSwatch *shade = nullptr;
    for (ColorSwatch *s : card->shadeSwatches())
      if (s->color().rgba() == wanted.rgba()) shade = s;
    if (!shade) return QStringLiteral("no shade of colour %1").arg(value);
    click(shade);
  }
  click(card->okButton());
  return std::nullopt;
}

}  // namespace style_bar_actions
