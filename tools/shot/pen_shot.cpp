/*
 * Drives the drawing tools with synthetic mouse events and reads their state back as JSON. An
 * option passes through twice: parse only checks its value, and run later converts the same text
 * again without checking, so run relies on parse having accepted it. The steps and dumps reach the
 * note page through pageOf and treat a missing page as nothing to act on or report. Nothing is
 * stored here between calls, so a step shows up in a later dump only through what it changed in
 * the widgets.
 */
#include "pen_shot.h"

#include "../page/style_bar_actions.h"

#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "note_page/note_area.h"
#include "note_page/line_picker.h"
#include "note_page/note_page.h"
#include "note_page/paint_panel_tool.h"
#include "note_page/shape_tool.h"
#include "pages/home_page.h"
#include "ui_kit/color_dialog.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/glyph_button.h"
#include "ui_kit/option_icon.h"
#include "widgets/draw_tool.h"
#include "widgets/home_layout.h"
#include "widgets/top_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSlider>

namespace penshot {
namespace {

// The point is local to w. The buttons argument is the state after the event, which is why a
// release passes NoButton. sendEvent runs the handlers before it returns, so the event can live on
// the stack.
void send(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Only home may be null here; the view, its right side and the editor are used unchecked.
NotePage *pageOf(HomePage *home) {
  return home ? home->view()->right()->editor()->page() : nullptr;
}

// No colour becomes JSON null; opaque red becomes "#ffff0000".
QJsonValue colorText(const std::optional<QColor> &c) {
  return c ? QJsonValue(c->name(QColor::HexArgb)) : QJsonValue();
}

QString dragSlider(HomePage *home, double value) {
  NotePage *page = pageOf(home);
  LinePicker *picker = page ? page->linePicker() : nullptr;
  if (!picker || !picker->isVisible()) return QStringLiteral("no width slider is open");
  QSlider *slider = picker->slider();
  // The slider stores the width multiplied by kScale, while handleCentre takes the width itself,
  // hence the division in double.
  const QPointF from = picker->handleCentre(picker->slider()->value() / double(LinePicker::kScale));
  const QPointF to = picker->handleCentre(value);
  send(slider, QEvent::MouseButtonPress, from, Qt::LeftButton);
  // Eight equal moves, the last one exactly on the target: from x 10 to x 90 they land on 20, 30
  // and so on up to 90.
  for (int i = 1; i <= 8; ++i) send(slider, QEvent::MouseMove, from + (to - from) * i / 8.0, Qt::LeftButton);
  send(slider, QEvent::MouseButtonRelease, to, Qt::NoButton);
  return {};
}

}  // namespace

std::optional<QString> parse(const QString &key, const QString &value) {
  if (key == QLatin1String("--pick-color")) {
    if (!style_bar_actions::isColorAnswer(value)) return QStringLiteral("--pick-color takes '#AARRGGBB' or cancel");
    return QString();
  }
  if (key == QLatin1String("--slider")) {
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || v < 1 || v > 50) return QStringLiteral("--slider takes a value from 1 to 50");
    return QString();
  }
  return std::nullopt;
}

QList<QAbstractButton *> buttons(HomePage *home) {
  QList<QAbstractButton *> out;
  if (!home) return out;
  TopBar *bar = home->view()->right()->bar();
  // isVisibleTo ignores whether the bar's own ancestors are shown; it asks only if the pen bar
  // would appear along with the bar.
  if (bar->penBarPlace()->isVisibleTo(bar))
    for (GlyphButton *b : bar->drawTool()->buttons()) out << b;
  if (NotePage *page = pageOf(home)) {
    if (page->shapeTool()->isVisible())
      for (GlyphButton *b : page->shapeTool()->buttons()) out << b;
    for (OptionIcon *b : page->paintPanel()->shownButtons()) out << b;
  }
  return out;
}

bool isColorDialog(QWidget *layer) { return layer && layer->findChild<ColorDialog *>(); }

QString run(HomePage *home, DialogOverlay *overlay, const QString &key, const QString &value) {
  // An empty optional from pickColor is turned into "", which callers read as success.
  if (key == QLatin1String("--pick-color")) return style_bar_actions::pickColor(overlay, value).value_or(QString());
  if (key == QLatin1String("--slider")) return dragSlider(home, value.toDouble());
  return QStringLiteral("unknown step %1").arg(key);
}

QJsonValue penJson(HomePage *home) {
  EditorMachine *em = home ? home->editorMachine() : nullptr;
  NotePage *page = pageOf(home);
  // Without an open note the whole object is null, so a reader can tell that from a note whose pen
  // bar is hidden.
  if (!em || !em->note().entity || !page) return QJsonValue::Null;
  TopBar *bar = home->view()->right()->bar();
  DrawTool *tool = bar->drawTool();
  const DrawConfig &config = *tool->drawingController()->drawConfig();
  QJsonArray shown, current;
  // With the pen bar hidden both lists stay empty, but the configuration below is still written.
  // Unlike buttons(), this list leaves out buttons that are hidden one by one.
  if (bar->penBarPlace()->isVisibleTo(bar)) {
    for (GlyphButton *b : tool->buttons())
      if (!b->isHidden()) shown.append(b->toolTip());
    for (const QString &t : tool->current()) current.append(t);
  }
  return QJsonObject{{"paintType", paint_type::name(config.paintType())},
                     {"thickness", config.thickness()},
                     {"color", colorText(config.chosenColor())},
                     {"lastColor", colorText(config.lastColor())},
                     {"buttons", shown},
                     {"current", current},
                     {"width", tool->barWidth()},
                     {"pickers", QJsonObject{{"shape", page->shapeTool()->isVisible()},
                                             {"weight", page->linePicker()->isVisible()}}}};
}

QJsonValue canvasPanelJson(HomePage *home) {
  NotePage *page = pageOf(home);
  // Needs only the page, not an open note as penJson does.
  if (!page) return QJsonValue::Null;
  QJsonArray tips;
  for (const QString &t : page->paintPanel()->shownTips()) tips.append(t);
  return QJsonObject{{"buttons", tips}};
}

}  // namespace penshot
