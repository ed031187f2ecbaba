// AiAssistant: the AI question box of the note page without its widgets. It
// holds whether the box is open, whether an answer is awaited (busy), the
// question field's text and focus node. A submitted question becomes a
// paragraph of the note ("**你:** …"); the answer of the text-generation
// service is inserted below it, one paragraph per line, and the page grows by
// 40 per line. The answer always goes to the note that asked: when another
// note is open by then, its lines are appended to that note's stored content.
//
// One per note area; it outlives the pages, so an awaited answer still lands
// when the page that asked is gone. The box closes and forgets its field when
// another note opens. Toasts leave as signals (warning, error).
#pragma once
#include "base/text_controller.h"
#include "dataMachine/entity_map.h"

#include <QObject>
#include <QStringList>

class EditorMachine;
class FocusNode;
class MutableDocument;
class NoteMachine;
class TextAutosave;
class DocumentEditor;
class EditContext;

class AiAssistant : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int focus = 100;     // the field asks for the focus after opening
    int reInit = 100;    // the text layer is read back after an answer
  };
  static Delays &delays();

  static QString hintText() { return QStringLiteral("您可以在这里和AI沟通, enter发送"); }
  static QString busyText() { return QStringLiteral("思考中，请稍后..."); }
  static QString noAccountText() { return QStringLiteral("此功能需要和账号关联，请先注册/登录"); }
  static constexpr int kLineHeight = 40;

  AiAssistant(NoteMachine *store, EditorMachine *editor, TextAutosave *autosave, QObject *parent = nullptr);
  ~AiAssistant() override;

  bool isOpen() const { return isOpen_; }
  bool isBusy() const { return busy_; }
  TextController &field() { return field_; }
  const TextController &field() const { return field_; }
  FocusNode *focusNode() const { return focusNode_; }

  // Opens (true) or closes the box. Opening needs an account known on this
  // machine; closing does not. Both refresh the word counts.
  void openAi(bool open = true);
  // Submits the field's text; nothing while an answer is awaited.
  void submit();

  // The question as sent: line feeds removed, each blocked phrase "****".
  static QString cleanQuestion(const QString &text, const QStringList &blocked);
  // The answer's lines: "\\n\\n" (four characters) is one line feed.
  static QStringList answerLines(const QString &answer);
  // The quota line for the store's counts: "已用0.62/50万字每月".
  static QString quotaText(const QString &wordBytes, const QString &totalWordBytes);
  // Chooses (and makes) the question paragraph for `question` at the end of
  // the document; its id, or "" when the last block is not a text block.
  static QString placeQuestion(EditContext &context, const QString &question);
  // Inserts the answer lines after the node `afterId` (the end when it is
  // gone) in one change; the id of the last new paragraph.
  static QString insertAnswer(DocumentEditor &editor, const QString &afterId, const QStringList &lines);
  // A stored content with the answer lines appended as paragraphs.
  static QString appendToContent(const QString &content, const QStringList &lines);

signals:
  // Open, busy or the field changed: the panel follows.
  void stateChanged();
  void warning(const QString &text);
  void error(const QString &text);

private:
  void askAiHandle(const ConstEntityPtr &note, const QString &question, const QString &paragraphId);
  void answered(const ConstEntityPtr &note, const QString &paragraphId, const QString &answer);
  void appendToStored(const ConstEntityPtr &note, const QStringList &lines);
  void reportWords(qint64 newUse);
  void requestFocusLater();
  void setBusy(bool busy);
  void onNoteLoaded();

  NoteMachine *store_;
  EditorMachine *editor_;
  TextAutosave *autosave_;
  TextController field_;
  FocusNode *focusNode_;
  bool isOpen_ = false;
  bool busy_ = false;
  QString noteId_;  // the note the box belongs to
};
