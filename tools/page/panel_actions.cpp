/*
 * Operates the note page's text panels and find bar with real clicks and typing, and reports what
 * they show as JSON. parse() turns flags into actions, and run() carries out the find,
 * replace-with and tap kinds; "select" is parsed here too, but run() leaves it to the caller.
 * Clicks made here go through clickIn(), which refuses a control that is not shown, while outline
 * and emoji taps are passed to their own modules. panels() and selection() only read state, so
 * they can be called between actions.
 */
#include "panel_actions.h"

#include "emoji_actions.h"
#include "outline_actions.h"

#include "editor/editor_machine.h"
#include "editor/search_bar_state.h"
#include "editor/text_panel_state.h"
#include "note_page/editor_board.h"
#include "note_page/link_tool_panel.h"
#include "note_page/note_page.h"
#include "note_page/search_bar_note.h"
#include "note_page/select_tool_panel.h"
#include "note_page/text_panels.h"
#include "note_page/insert_panel.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/small_outline_btn.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace panel_actions {
namespace {
using page_actions::Action;
using page_actions::Parsed;

// tap() has a branch for each of these names. A name added here without a branch would parse and
// then fail with "no panel".
const QStringList kTapPanels{"insert", "select", "link", "find", "title", "outline", "emoji"};

// One left click at a point of `w` (its own coordinates), through the window.
std::optional<QString> clickIn(QWidget *w, QPoint at, const QString &what) {
  // A null widget counts as not shown, so callers can pass the result of a lookup straight in.
  if (!w || !w->isVisible()) return what + QStringLiteral(" is not shown");
  QWidget *window = w->window();
  QWindow *handle = window->windowHandle();
  if (!handle) return QStringLiteral("no window to click in");
  // The click goes to the top-level window at the mapped point, so a widget covering `w` there
  // would receive it. Success means the click was sent, not that `w` took it.
  QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, w->mapTo(window, at));
  return std::nullopt;
}
std::optional<QString> click(QWidget *w, const QString &what) {
  // `w` is tested before rect() because the argument is evaluated before clickIn() can check for
  // null.
  return clickIn(w, w ? w->rect().center() : QPoint(), what);
}

std::optional<QString> tap(NotePage *page, const QString &spec) {
  // Only the first colon splits, so the item keeps later ones: "emoji:a:b" gives panel "emoji" and
  // item "a:b".
  const QString panel = spec.section(u':', 0, 0), item = spec.section(u':', 1);
  TextPanels *panels = page->textPanels();
  if (panel == "insert") {
    InsertPanel *popup = panels->insertPanel();
    if (!popup->isVisible()) return QStringLiteral("the insert popup is not shown");
    const QRect row = popup->visibleRowRect(item);
    // Even an empty rectangle has a centre, so without this check the click could land on
    // something other than the row.
    if (row.isEmpty()) return QStringLiteral("the insert popup shows no row %1").arg(item);
    return clickIn(popup, row.center(), "the insert popup");
  }
  if (panel == "select") {
    SelectToolPanel *bar = panels->selectPanel();
    // Checked before the button, so the error tells a hidden bar from a missing button.
    if (!bar->isVisible()) return QStringLiteral("the selection bar is not shown");
    return click(bar->button(item), QStringLiteral("the selection bar's button %1").arg(item));
  }
  if (panel == "link") {
    LinkToolPanel *bar = panels->linkPanel();
    if (!bar->isVisible()) return QStringLiteral("the link bar is not shown");
    if (item == "follow") return click(bar->followButton(), "the link button");
    if (item == "edit") return click(bar->editButton(), "the edit button");
    return QStringLiteral("the link bar has no %1").arg(item);
  }
  if (panel == "find") {
    SearchBarNote *bar = page->findBar();
    // The find bar may be null, unlike the panels above, which are used without a check.
    if (!bar || !bar->isVisible()) return QStringLiteral("the find bar is not shown");
    if (item == "prev") return click(bar->previousButton(), "the previous button");
    if (item == "next") return click(bar->nextButton(), "the next button");
    if (item == "replace") return click(bar->replaceButton(), "the replace button");
    return QStringLiteral("the find bar has no %1").arg(item);
  }
  if (panel == "emoji") return emoji_actions::tap(page, item);
  if (panel == "title") {
    note_page::EditorBoard *board = page->board();
    if (item != "emoji") return QStringLiteral("the title row has no %1").arg(item);
    if (!board->titleRowShown()) return QStringLiteral("the title row is not shown");
    return click(board->emojiButton(), "the emoji button");
  }
  if (panel == "outline") return outline_actions::tap(page, item);
  return QStringLiteral("no panel %1").arg(panel);
}

std::optional<QString> typeInto(NotePage *page, bool search, const QString &text) {
  SearchBarNote *bar = page->findBar();
  if (!bar || !bar->isVisible()) return QStringLiteral("the find bar is not shown");
  QLineEdit *field = (search ? bar->searchField() : bar->replacementField())->lineEdit();
  // The click moves the focus to the field, as typeText() writes to whichever widget has it.
  if (auto error = click(field, search ? "the search field" : "the replacement field")) return error;
  // Lets events queued by the click run before the first key is sent.
  QCoreApplication::processEvents();
  page_actions::typeText(page->window()->windowHandle(), text);
  return std::nullopt;
}

OJson point(QPoint p) {
  OJson o = OJson::object();
  o["x"] = p.x();
  o["y"] = p.y();
  return o;
}
}  // namespace

// `out` gains an action only when the result is ok, and `error` is written only when it is bad.
Parsed parse(const QString &flag, const QString &value, std::vector<Action> &out, QString &error) {
  if (flag == "--select") {
    const auto points = page_actions::parsePoints(value);
    if (!points || points->size() != 2) {
      error = QStringLiteral("--select takes \"x1,y1;x2,y2\"");
      return Parsed::bad;
    }
    out.push_back({"select", value, *points});
    return Parsed::ok;
  }
  if (flag == "--find" || flag == "--replace-with") {
    // Dropping the two dashes gives the kind that run() compares, such as "replace-with". Any text
    // is accepted, even an empty one.
    out.push_back({flag.mid(2), value, {}});
    return Parsed::ok;
  }
  if (flag == "--tap") {
    // Only the panel name and a non-empty item are checked here. "link:foo" parses, and tap()
    // later answers that the link bar has no foo.
    if (!kTapPanels.contains(value.section(u':', 0, 0)) || value.section(u':', 1).isEmpty()) {
      error = QStringLiteral("--tap takes insert:TYPE, select:TYPE, link:follow|edit, find:prev|next|replace, title:emoji, outline:N or emoji:TEXT|tab:N|close");
      return Parsed::bad;
    }
    out.push_back({"tap", value, {}});
    return Parsed::ok;
  }
  return Parsed::notShared;
}

std::optional<QString> run(const Action &action, NotePage *page, bool &handled) {
  // Set before any return, because an empty result alone is ambiguous: with `handled` true it
  // means success, with false that the action belongs to someone else.
  handled = action.kind == "find" || action.kind == "replace-with" || action.kind == "tap";
  if (!handled) return std::nullopt;
  if (!page) return QStringLiteral("no page");
  if (action.kind == "tap") return tap(page, action.value);
  return typeInto(page, action.kind == "find", action.value);
}

OJson panels(NotePage *page) {
  OJson out = OJson::object();
  // The keys are always present, and null stands for a panel that is not shown.
  out["insert"] = nullptr;
  out["select"] = nullptr;
  out["link"] = nullptr;
  out["find"] = nullptr;
  // This call and the next come before the null check, so both helpers must accept a null page.
  out["outline"] = outline_actions::rows(page);
  out["emoji"] = emoji_actions::state(page);
  if (!page) return out;
  const TextPanelState &state = *page->panelState();
  TextPanels *panels = page->textPanels();
  QWidget *area = page->pageArea();
  // isVisibleTo() ignores whether the ancestors from the area upwards are shown, so the report
  // does not depend on the window being on screen, whereas tap() requires isVisible().
  if (InsertPanel *p = panels->insertPanel(); p->isVisibleTo(area)) {
    OJson o = point(p->boxPos());
    o["w"] = p->boxSize().width();
    o["h"] = p->boxSize().height();
    // Given as left, top, right, bottom, not as a size; with no rectangle in the state, four zeros
    // are written.
    const QRectF r = state.toolPanelRect().value_or(QRectF());
    o["rect"] = OJson::array({r.left(), r.top(), r.right(), r.bottom()});
    o["highlighted"] = p->highlighted().toStdString();
    OJson rows = OJson::array();
    for (const QString &t : p->rows()) rows.push_back(t.toStdString());
    o["rows"] = rows;
    out["insert"] = o;
  }
  if (SelectToolPanel *p = panels->selectPanel(); p->isVisibleTo(area)) {
    OJson o = point(p->boxPos());
    OJson tips = OJson::array();
    for (const QString &t : p->tooltips()) tips.push_back(t.toStdString());
    o["tooltips"] = tips;
    out["select"] = o;
  }
  if (LinkToolPanel *p = panels->linkPanel(); p->isVisibleTo(area)) {
    OJson o = point(p->boxPos());
    o["kind"] = p->kind().toStdString();
    o["text"] = p->shownText().toStdString();
    out["link"] = o;
  }
  if (SearchBarNote *bar = page->findBar(); bar && bar->isVisibleTo(page)) {
    OJson o = OJson::object();
    o["count"] = bar->countText().toStdString();
    o["query"] = bar->state().query().toStdString();
    o["replacement"] = bar->state().replacement().toStdString();
    out["find"] = o;
  }
  return out;
}

// Null when there is no composer, no selection or no document editor. The node index is that of
// the base; the extent is reported by offset alone.
OJson selection(const EditorMachine &em) {
  const std::optional<DocumentSelection> s = em.note().composer ? em.note().composer->selection() : std::nullopt;
  if (!s || !em.note().documentEditor) return nullptr;
  OJson o = OJson::object();
  o["node"] = em.note().documentEditor->document().getNodeIndexById(s->base.nodeId);
  auto offset = [](const DocumentPosition &p) -> OJson {
    // A position outside text has no character offset, so it is written as null rather than as a
    // misleading 0.
    if (!p.nodePosition.isText()) return nullptr;
    return p.nodePosition.offset();
  };
  o["base"] = offset(s->base);
  o["extent"] = offset(s->extent);
  return o;
}

}  // namespace panel_actions
