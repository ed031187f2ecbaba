// Hooks the key dispatch and the text autosave into a note page: the text
// editor's keyboard action (KeyDispatch::keyHandler over the shortcut table),
// the page's key listener (allHandleKeyWrapper), the title field's
// key handler (titleHandleKey, also for Tab inside the graphics proxy) and
// the title handler (TextAutosave::autoSave with the title). The text
// layer's changes reach the autosave through the controller.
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

// Installs the page's key dispatch and the autosave's title handler (once).
PageKeys *installKeys(NotePage &page, NoteMachine *store, EditorMachine *editor, TextAutosave *autosave);

// The application's text theme (font family and size settings) as the text
// layer's styles, and whether two text-layer themes draw alike.
void applyTextTheme(EditorTheme &theme, const apptheme::TextTheme &textTheme);
bool drawsAlike(const EditorTheme &a, const EditorTheme &b);
}  // namespace note_page
