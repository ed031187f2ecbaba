/*
 * Turns command-line flags into actions on the text layer and runs them through the window. parse
 * stores the flag without its dashes as the action's kind, and run picks its branch by that kind.
 * Pasting and tagging first call focusText, because their shortcuts need a focused text with a
 * caret. Link clicks are resolved to a board point and handed to page_actions::run. Paste, link
 * and menu actions then run the event loop until the page shows that the work is done or the time
 * is up.
 */
#include "text_actions.h"

#include "editor/editor_machine.h"
#include "note_page/note_area.h"
#include "note_page/editor_board.h"
#include "note_page/insert_commands.h"
#include "note_page/note_page.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "widgets/tool_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace text_actions {
namespace {
using page_actions::Action;

using page_actions::waitFor;

// The caret where the last action left it, else at the end of the first
// node; the text takes the focus.
std::optional<QString> focusText(NotePage &page, EditorMachine &em) {
  // An empty document is refused because the fallback caret below needs a first node.
  if (!em.note().composer || !em.note().documentEditor || em.note().documentEditor->document().nodeCount() == 0)
    return QStringLiteral("no text to paste into");
  page.editorFocus();
  // A selection that exists is kept, so successive actions continue where the last one stopped.
  if (!em.note().composer->selection()) {
    const DocumentNodePtr first = em.note().documentEditor->document().getNodeAt(0);
    em.note().composer->setSelection(DocumentSelection::collapsed({first->id(), first->endPosition()}));
  }
  QCoreApplication::processEvents();
  return std::nullopt;
}

// Owns `mime` until the clipboard takes it: the early returns delete it, and after setMimeData it
// must not be deleted here.
std::optional<QString> paste(const Context &c, QMimeData *mime) {
  NotePage *page = c.window->page();
  if (!page) {
    delete mime;
    return QStringLiteral("no page");
  }
  if (auto error = focusText(*page, *c.editor)) {
    delete mime;
    return error;
  }
  QApplication::clipboard()->setMimeData(mime);
  // Connected before the key is sent, so that a pasteDone emitted while the key is being handled
  // is counted too.
  QSignalSpy done(page->inserts(), &InsertCommands::pasteDone);
  QTest::keyClick(c.target.window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
  // Ten seconds on top of the paste's own delay: a delay of 500 ms would give 10500 ms.
  const int wait = InsertCommands::delays().paste + 10000;
  // A page that has gone away also ends the wait, and counts as done.
  if (!waitFor([&] { return done.count() > 0 || !c.window->page(); }, wait))
    return QStringLiteral("the paste did not finish");
  return std::nullopt;
}

// The canvas point in the middle of the first link whose text is `text`.
std::optional<QPointF> linkPoint(NotePage &page, EditorMachine &em, const QString &text) {
  RichEditor *view = page.textEditor();
  if (!view || !em.note().documentEditor) return std::nullopt;
  for (const DocumentNodePtr &node : em.note().documentEditor->document().nodes()) {
    const auto *t = dynamic_cast<const TextNode *>(node.get());
    if (!t) continue;
    const QString all = t->text()->text();
    const auto spans = t->text()->getAttributionSpansInRange([](const Attribution &a) { return a.isLink(); },
                                                             {0, int(all.size())});
    for (const AttributionSpan &s : spans) {
      // A span's end is inclusive, hence the + 1: a link over characters 3 to 6 has 6 - 3 + 1 = 4
      // of them.
      if (all.mid(s.start, s.end - s.start + 1) != text) continue;
      // For that link of 4 characters the middle is 3 + 4 / 2 = 5.
      const int mid = s.start + int(text.size()) / 2;
      // The range starts at the top and is far taller than a usual note, so that a link well below
      // the visible part has a rectangle as well.
      view->documentLayout().ensureLaidOut(0, 1e9);
      const auto rect = view->documentLayout().getRectForPosition({node->id(), TextNodePosition(mid)});
      if (!rect) return std::nullopt;
      const QPointF inView = view->fromLayout(rect->center());
      return QPointF(view->mapTo(page.board(), inView.toPoint()));
    }
  }
  return std::nullopt;
}
}  // namespace

page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<Action> &out, QString &error) {
  static const QStringList kFlags{"--paste", "--paste-image", "--click-link", "--ctrl-click-link", "--menu", "--tag"};
  if (!kFlags.contains(flag)) return page_actions::Parsed::notShared;
  // Only --paste may be empty; the other flags name a file, link, entry or tag and need something
  // to name.
  if (value.isEmpty() && flag != "--paste") {
    error = flag + " needs a value";
    return page_actions::Parsed::bad;
  }
  QString v = value;
  // The file is read during parsing, and its text replaces the name in the action. Text that
  // itself begins with "@" therefore has to come from a file.
  if (flag == "--paste" && value.startsWith(u'@')) {
    QFile f(value.mid(1));
    if (!f.open(QIODevice::ReadOnly)) {
      error = "--paste cannot read " + value.mid(1);
      return page_actions::Parsed::bad;
    }
    v = QString::fromUtf8(f.readAll());
  }
  out.push_back({flag.mid(2), v, {}});
  return page_actions::Parsed::ok;
}

std::optional<QString> run(const Action &a, const Context &c, bool &handled) {
  // Set first because every branch below returns directly; only falling through all of them resets
  // it.
  handled = true;
  NotePage *page = c.window->page();
  if (a.kind == "paste") {
    auto *mime = new QMimeData;
    mime->setText(a.value);
    return paste(c, mime);
  }
  if (a.kind == "paste-image") {
    QFile f(a.value);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(a.value);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), f.readAll());
    return paste(c, mime);
  }
  if (a.kind == "click-link" || a.kind == "ctrl-click-link") {
    if (!page) return QStringLiteral("no page");
    const auto canvas = linkPoint(*page, *c.editor, a.value);
    if (!canvas) return QStringLiteral("no link whose text is %1").arg(a.value);
    // Kept from before the click, as it is the only way to tell afterwards that another note was
    // opened.
    const QString opened = c.editor->note().entity ? c.editor->note().entity->id : QString();
    // The board point of the shared click: the text board is not moved by the old-note offset.
    const QPointF board = *canvas - QPointF(0, page->oldNoteOffset());
    const Action click{a.kind == "click-link" ? QStringLiteral("click") : QStringLiteral("ctrl-click"), {}, {board}};
    if (auto error = page_actions::run(click, c.target)) return error;
    // A note link shows the loading view at once and the note 100 ms later.
    waitFor([&] {
      NotePage *now = c.window->page();
      const bool other = c.editor->note().entity && c.editor->note().entity->id != opened;
      // While the note's id is unchanged, isInit alone decides, so a link that opens no note does
      // not use up the whole wait. Once the id differs, the page must be visible as well.
      return !c.editor->note().isInit && (!other || (now && now->isVisible()));
    }, 10000);
    return std::nullopt;
  }
  if (a.kind == "menu") {
    if (!c.toolBar) return QStringLiteral("no tool bar");
    // Every value of the menu's forms (the compact one holds the buttons' entries too).
    static const QStringList kValues{"layerText", "layerPaint", "layerMind", "layerFlow", "new",      "bg",
                                     "fav",       "record",     "ai",        "pdf",       "pdfRemove", "link",
                                     "print",     "export",     "imageTxt",  "image",     "delete",   "info",
                                     "recycle"};
    // Checked against the list so that a misspelt value gives an error at once instead of a wait
    // for steps that may never run.
    if (!kValues.contains(a.value)) return QStringLiteral("no tool-menu entry %1").arg(a.value);
    // The spy exists before handle() is called, so that steps finished inside that call are
    // counted.
    QSignalSpy steps(page, &NotePage::requestsDone);
    c.toolBar->handle(a.value);
    // A closed or replaced page ends the wait too, since the spy listens only to the page that was
    // current at the start.
    if (!waitFor([&] { return steps.count() > 0 || !c.window->page() || c.window->page() != page; }, 10000))
      return QStringLiteral("the page's request steps did not run");
    return std::nullopt;
  }
  if (a.kind == "tag") {
    if (!page) return QStringLiteral("no page");
    if (auto error = focusText(*page, *c.editor)) return error;
    QTest::keyClick(c.target.window->windowHandle(), Qt::Key_G, Qt::ControlModifier);
    QLineEdit *field = nullptr;
    // The text is typed into the window, which passes keys to the widget with the focus; the poll
    // therefore asks for focus as well as visibility.
    waitFor([&] {
      field = c.window->findChild<QLineEdit *>(QStringLiteral("dialogInput"));
      return field && field->isVisible() && field->hasFocus();
    }, 5000);
    if (!field) return QStringLiteral("no tag dialog");
    page_actions::typeText(c.target.window->windowHandle(), a.value);
    auto *ok = c.window->findChild<QPushButton *>(QStringLiteral("okButton"));
    if (!ok) return QStringLiteral("no \"确定\" button");
    QTest::mouseClick(ok, Qt::LeftButton);
    return std::nullopt;
  }
  handled = false;
  return std::nullopt;
}

}  // namespace text_actions
