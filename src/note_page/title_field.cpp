/*
 * Builds, binds and styles the one-line title edit. makeTitleField sets what stays fixed,
 * bindTitle ties the field to a TitleController in both directions, and styleTitle can be
 * repeated, since it compares before it sets. A user's edit goes to the controller and then to
 * onTitle, while a controller change comes back through TitleListener, a child object of the
 * field.
 */
#include "note_page/title_field.h"

#include "base/connect_guarded.h"
#include "editor/editor_machine.h"
#include "ui_kit/fonts.h"

#include <QLineEdit>

namespace note_page {

namespace {
// The theme's family, bold: the page's scene does not pass the window's font on.
QFont titleFont(const QString &family) {
  QFont f(family.isEmpty() ? fonts::kDefaultFamily : family);
  f.setPixelSize(22);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  return f;
}
}  // namespace

QLineEdit *makeTitleField(const QString &objectName, QWidget *parent) {
  auto *field = new QLineEdit(parent);
  field->setObjectName(objectName);
  // The title is laid out in its own font from the first text on, not first in the application's.
  field->setFont(titleFont({}));
  field->setPlaceholderText(QStringLiteral("请输入标题"));
  field->setMaxLength(Entity::kMaxTitleLength);
  field->setFrame(false);
  field->setAttribute(Qt::WA_TranslucentBackground);
  return field;
}

QString titleCutText() {
  return QStringLiteral("标题最多 %1 个字符，超出的部分未保留").arg(Entity::kMaxTitleLength);
}

namespace {
// Removes the controller listener with the field.
class TitleListener : public QObject {
public:
  TitleListener(QLineEdit *field, std::shared_ptr<TitleController> title) : QObject(field), title_(std::move(title)) {
    id_ = title_->addListener([field, t = title_.get()] {
      // setText moves the cursor to the end and drops the undo history, so a field whose own edit
      // caused the notice must not be set again.
      if (field->text() != t->text()) field->setText(t->text());
    });
  }
  // title_ shares ownership, so the controller still exists here; the callback holds only a raw
  // pointer, which avoids a cycle of ownership.
  ~TitleListener() override { title_->removeListener(id_); }

private:
  std::shared_ptr<TitleController> title_;
  int id_ = 0;
};
}  // namespace

void bindTitle(QLineEdit &field, const std::shared_ptr<TitleController> &title,
               std::function<void(const QString &)> onTitle) {
  if (title) {
    field.setText(title->text());
    new TitleListener(&field, title);
  }
  // textEdited comes from user edits only, not from setText, so a controller update is not sent
  // back.
  connectGuarded(&field, &QLineEdit::textEdited, &field,
                 [title, onTitle = std::move(onTitle)](const QString &text) {
                   if (title) title->setText(text);
                   if (onTitle) onTitle(text);
                 });
}

void styleTitle(QLineEdit &field, const QColor &textColor, const QColor &hintColor, const QString &family) {
  const QFont f = titleFont(family);
  if (field.font() != f) field.setFont(f);
  QPalette p = field.palette();
  p.setColor(QPalette::Text, textColor);
  p.setColor(QPalette::PlaceholderText, hintColor);
  p.setColor(QPalette::Base, Qt::transparent);
  if (p != field.palette()) field.setPalette(p);
}

}  // namespace note_page
