/*
 * Feeds the keys of a note page into one KeyDispatch from three entrances: the text editor's
 * keyboard action, the page's key handler, and an event filter on the title fields and graphics
 * proxies. The constructor does the wiring, so a text editor or board made after it gets no hook.
 * In the filter, Enter in a title first asks for the caret in the text; then the dispatcher is
 * offered the key, and the field sees it only if it was not handled. Separate helpers copy and
 * compare the theme's text styles.
 */
#include "note_page/page_keys.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/text_autosave.h"
#include "note_page/editor_board.h"
#include "note_page/note_page.h"
#include "note_page/page_panels.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/text_style.h"
#include "ui_kit/theme.h"

#include <QGraphicsProxyWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPageKeys, "note_page.keys", QtWarningMsg)

namespace note_page {
namespace {
// Qt reports Shift+Tab as Key_Backtab, so both codes count.
bool isTab(const QKeyEvent &e) {
  return (e.key() == Qt::Key_Tab || e.key() == Qt::Key_Backtab) && !(e.modifiers() & Qt::ControlModifier);
}
}  // namespace

PageKeys::PageKeys(NotePage *page, NoteMachine *store, EditorMachine *editor, TextAutosave *autosave)
    : QObject(page), page_(page), dispatch_(editor, store, autosave) {
  if (RichEditor *text = page->textEditor())
    text->setKeyboardActions({[this](EditContext &c, const QKeyEvent &e) { return dispatch_.keyHandler(c, e); }});
  // Returns false whatever the dispatcher did, so the caller cannot learn from it whether a
  // shortcut ran.
  page->setKeyHandler([this](QKeyEvent *e) {
    dispatch_.allHandleKeyWrapper(*e);
    return false;
  });
  if (autosave) page->setTitleHandler([autosave](const QString &title) { autosave->autoSave(title); });
  if (QLineEdit *title = page->board() ? page->board()->titleField() : nullptr) title->installEventFilter(this);
  page->panels()->canvasTitle()->installEventFilter(this);
  // Inside the graphics proxy Tab would move the item focus before the title field sees it.
  if (QGraphicsProxyWidget *proxy = page->proxy(PageLayer::textBoard)) proxy->installEventFilter(this);
  page->panels()->canvasTitleProxy()->installEventFilter(this);
}

bool PageKeys::eventFilter(QObject *watched, QEvent *event) {
  // The type test has to precede the cast to QKeyEvent below.
  if (!page_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
    return QObject::eventFilter(watched, event);
  // The title row's field or the canvas title; from a proxy, only Tab in a focused title.
  const auto *key = static_cast<QKeyEvent *>(event);
  QLineEdit *boardTitle = page_->board() ? page_->board()->titleField() : nullptr;
  QLineEdit *canvasTitle = page_->panels()->canvasTitle();
  // Stays null when the key is not meant for a title. A Tab reaching the text board's proxy while
  // the canvas title has focus picks the canvas title; the same Tab with the caret in the text
  // picks nothing and passes on.
  QLineEdit *title = nullptr;
  if (watched == boardTitle || watched == canvasTitle) title = static_cast<QLineEdit *>(watched);
  else if (qobject_cast<QGraphicsProxyWidget *>(watched) && isTab(*key))
    for (QLineEdit *t : {boardTitle, canvasTitle})
      if (t && t->hasFocus()) title = t;
  if (!title) return QObject::eventFilter(watched, event);
  // Auto-repeat is left out, so holding Enter submits once.
  const bool submit = event->type() == QEvent::KeyPress && !key->isAutoRepeat() &&
                      (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
  // Called here because a key the dispatcher handles below never reaches the field, which then
  // emits no returnPressed.
  if (submit && title == canvasTitle) page_->panels()->submitTitle();
  // Enter in the title row: the caret goes back into the text after the next frame.
  if (submit && title == boardTitle) page_->editorMachine()->askFocus(FocusAsk::caret);
  bool handled = false;
  guarded(lcPageKeys, "title key", [&] { handled = dispatch_.titleHandleKey(*key) == KeyResult::handled; });
  if (handled) {
    event->accept();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

PageKeys *installKeys(NotePage &page, NoteMachine *store, EditorMachine *editor, TextAutosave *autosave) {
  // A second call returns the first instance and ignores its own store, editor and autosave.
  if (auto *existing = page.findChild<PageKeys *>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new PageKeys(&page, store, editor, autosave);
}

void applyTextTheme(EditorTheme &theme, const apptheme::TextTheme &textTheme) {
  auto style = [](const apptheme::TextStyle &s) {
    text_style::Style out;
    out.family = s.family;
    out.size = s.size;
    out.weight = s.weight;
    out.color = s.color;
    out.letterSpacing = s.letterSpacing;
    out.height = s.height;
    return out;
  };
  theme.headlineSmall = style(textTheme.headlineSmall);
  theme.titleLarge = style(textTheme.titleLarge);
  theme.titleMedium = style(textTheme.titleMedium);
  theme.titleSmall = style(textTheme.titleSmall);
  theme.bodyLarge = style(textTheme.bodyLarge);
  theme.bodyMedium = style(textTheme.bodyMedium);
}

bool drawsAlike(const EditorTheme &a, const EditorTheme &b) {
  // Two missing styles are equal, one missing style is a difference. A style field added later
  // must be compared here too, or its change goes unnoticed.
  auto same = [](const std::optional<text_style::Style> &x, const std::optional<text_style::Style> &y) {
    if (!x || !y) return !x && !y;
    return x->family == y->family && x->size == y->size && x->weight == y->weight && x->color == y->color &&
           x->letterSpacing == y->letterSpacing && x->height == y->height;
  };
  return a.dark == b.dark && a.surface == b.surface && a.onSurface == b.onSurface && same(a.bodyMedium, b.bodyMedium) &&
         same(a.headlineSmall, b.headlineSmall) && same(a.titleLarge, b.titleLarge) &&
         same(a.titleMedium, b.titleMedium) && same(a.titleSmall, b.titleSmall) && same(a.bodyLarge, b.bodyLarge);
}
}  // namespace note_page
