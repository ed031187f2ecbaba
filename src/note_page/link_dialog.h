// LinkDialog: turns the selected text, or an existing link, into a link to a
// web address or to another note. The dialog is the dialog service's single
// choice "请选择链接类型" between "超链接(URL)" and "笔记链接(Korvane)", with
// this widget under the choices: for a web link a display-text field and the
// address field, for a note link a line on where to copy one and the address
// field (a copied note link, "[title](korvane://id)"). Marking the other
// type redraws the fields at once; "提交" closes the dialog and then writes
// the link into the node of the selection as it was when the dialog opened.
// An address that is not a URI, or a note link shorter than two characters,
// changes nothing.
#pragma once
#include "rich_editor/core/document_selection.h"

#include <QWidget>
#include <optional>

class DialogService;
class EditContext;
class EditorMachine;
class TextPanelState;
class QLabel;
class QLineEdit;

class LinkDialog : public QWidget {
  Q_OBJECT
public:
  enum Type { web = 0, note = 1 };
  // What the dialog opens with: type "note" for a note link ("web" or "" a
  // web address), the address, and the offsets (end inclusive) of an existing
  // link in the node of the selection's base.
  struct Request {
    QString type;
    QString url;
    std::optional<int> start, end;
  };
  // What submit works with: the type, the two fields and the state saved when
  // the dialog opened.
  struct Answer {
    int type = web;
    QString text;     // the display-text field
    QString address;  // the address field
    DocumentSelection selection;
    std::optional<int> start, end;
  };

  // Shows the dialog; nothing without a selection in the composer.
  static void open(DialogService &dialogs, EditorMachine &editor, TextPanelState &panels, EditContext &context,
                   const Request &request, const QObject *owner);
  // The text the dialog starts with: the existing link's text, else the
  // selected text, else "".
  static QString initialText(EditContext &context, const DocumentSelection &selection, const Request &request);
  // Writes the link and closes the link bar; false when nothing changed.
  static bool submit(TextPanelState &panels, EditContext &context, const Answer &answer);

  LinkDialog(int type, const QString &text, const QString &address, QWidget *parent = nullptr);
  int type() const { return type_; }
  void setType(int type);
  QString text() const;
  QString address() const;
  QLineEdit *textField() const { return text_; }
  QLineEdit *addressField() const { return address_; }

private:
  int type_ = web;
  QLineEdit *text_ = nullptr;
  QLabel *noteHint_ = nullptr;
  QLineEdit *address_ = nullptr;
};
