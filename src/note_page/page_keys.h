// Hooks the key dispatch and the text autosave into a note page: the text
// editor's keyboard action (KeyDispatch::keyHandler over the editor's stand-in
// bindings), the page's key listener (allHandleKeyWrapper), the title field's
// key handler (_titleHandleKey, also for Tab inside the graphics proxy) and
// the change handlers (TextAutosave::onChange, autoSave with the title).
// The search request of the top bar toggles the outline bar after the page's
// request steps. Made once per page, a child of it.
#pragma once
#include "editor/key_dispatch.h"

#include <QObject>
#include <QPointer>

class EditorMachine;
class NoteMachine;
class NotePage;
class TextAutosave;
struct EditorTheme;
namespace apptheme {
struct TextTheme;
}

namespace note_page {
class PageKeys : public QObject {
  Q_OBJECT
public:
  PageKeys(NotePage *page, NoteMachine *store, EditorMachine *editor, TextAutosave *autosave);
  KeyDispatch &dispatch() { return dispatch_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<NotePage> page_;
  KeyDispatch dispatch_;
};

// Installs the page's key dispatch and autosave (once; the controller's
// autosave, or the page's own saving when the controller has none).
PageKeys *installKeys(NotePage &page, NoteMachine *store, EditorMachine *editor);

// The application's text theme (font family and size settings) as the text
// layer's styles, and whether two text-layer themes draw alike.
void applyTextTheme(EditorTheme &theme, const apptheme::TextTheme &textTheme);
bool drawsAlike(const EditorTheme &a, const EditorTheme &b);
}  // namespace note_page
