// The note title's line edits: the title row of the text board and the title
// field of the canvas layers show the same TitleController. A field bound to
// it follows the controller and, after each edit, sets it and reports the text
// (the autosave's title handler). A title is bounded as it enters the field.
// Both fields look alike: 22 px bold, letter
// spacing 1.4, no frame, hint "请输入标题".
#pragma once
#include <QString>
#include <functional>
#include <memory>

class QColor;
class QLineEdit;
class TitleController;

namespace note_page {

// A title field without frame or background, hint "请输入标题", holding at
// most Entity::kMaxTitleLength units (what goes past it is cut and the field
// says inputRejected).
QLineEdit *makeTitleField(const QString &objectName, QWidget *parent);
// What the user is told when the field cut a title.
QString titleCutText();
// Binds the field to the controller for the field's lifetime.
void bindTitle(QLineEdit &field, const std::shared_ptr<TitleController> &title,
               std::function<void(const QString &)> onTitle);
// The font of the theme's family and the text, hint and cursor colours;
// changes only what differs.
void styleTitle(QLineEdit &field, const QColor &textColor, const QColor &hintColor, const QString &family);

}  // namespace note_page
