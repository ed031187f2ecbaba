// Helpers for text fields that compose through the platform input method,
// and where the input method and a field place the caret in the window.
#pragma once
#include <QRect>

class QTextDocument;
class QWidget;

namespace ime {

// Whether a block of the document shows a pre-edit (a composition under way);
// the document itself stays empty meanwhile.
bool hasPreedit(const QTextDocument &document);

// `r` in `w`'s coordinates, in the pixels of the top-level window that shows
// it, through every graphics proxy, scene transform and view on the way.
QRect inWindow(const QWidget *w, QRectF r);
// The field that has the keyboard focus, inside graphics proxies too.
QWidget *focusedField();
// The focused field's own caret rectangle (its Qt::ImCursorRectangle) in window pixels.
QRect caretInWindow();
// The cursor rectangle the platform input method reads: the focus object's
// answer to Qt::ImCursorRectangle through the input item transform.
QRect cursorInWindow();

}  // namespace ime
