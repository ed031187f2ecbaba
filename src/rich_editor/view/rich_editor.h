// RichEditor: the text layer's editor assembled. It shows the editor's
// document through the layout, turns mouse events into selections, runs the
// keyboard actions for every key press (an auto-repeated press counts as a new
// one) and connects to the platform input method: composing text is shown at
// the caret and never stored; committed text reaches the document through the
// input-method diff rules. It keeps the composer's typing attributions in step
// with the caret. No exception from the model leaves an event handler.
// Hosted in a graphics proxy or a window alike: it tells its host where the
// caret is (caretRectChanged) after typing and caret moves, asks the host to
// scroll while a drag selects, and takes Tab and Shift+Tab for itself.
#pragma once
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/document_keyboard_actions.h"
#include "rich_editor/view/document_input_ime.h"
#include "rich_editor/view/editor_view.h"

#include <memory>

class DocumentMouseInteractor;
struct TapDownDetails;

enum class DocumentInputSource { keyboard, platform };

class RichEditor : public EditorView {
  Q_OBJECT
public:
  // Without a composer the editor makes and owns one.
  explicit RichEditor(DocumentEditor *editor, DocumentComposer *composer = nullptr, QWidget *parent = nullptr);
  ~RichEditor() override;

  // Another document editor clears the selection.
  void setDocumentEditor(DocumentEditor *editor);
  void setInputSource(DocumentInputSource source);
  void setActive(bool active);
  void setKeyboardActions(QList<DocumentKeyAction> actions) { keyboardActions_ = std::move(actions); }
  void setComponentBuilders(QList<NodeComponentBuilder> builders);
  void setTextStyles(TextStyleFunction styles);
  void setSelectionStyle(const SelectionStyle &style);
  void setOnTapCallBack(std::function<void(const TapDownDetails &)> fn);
  void setOnPenEndCallBack(std::function<void()> fn);

  EditContext &editContext() { return *editContext_; }
  DocumentComposer &composer() { return *composer_; }
  DocumentEditor &documentEditor() { return *editor_; }
  // Fired after a press, a word or paragraph selection or a drag placed the selection.
  Notifier &panUpdateNotifier() { return panUpdate_; }
  DocumentImeInput &imeInput() { return *ime_; }
  DocumentMouseInteractor &mouseInteractor() { return *mouse_; }
  bool isAttachedToIme() const { return attached_; }

  // Runs the keyboard actions for a key press; answers whether the key was consumed.
  bool handleKey(const QKeyEvent &event);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Tells the host where the caret is (caretRectChanged), unless a mouse
  // button is down on the view.
  void revealCaret();

signals:
  // The long texts laid out over the event loop's turns reached their ends:
  // the content height is measured now, no longer estimated.
  void laidOutToEnd();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void inputMethodEvent(QInputMethodEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void createEditContext();
  void listenToComposer();
  void onComposerChange();
  void updateComposerPreferencesAtSelection();
  void attachToIme();
  void detachFromIme();
  void sendEditingValue();
  // Applies committed text (replacing `replaceLength` units at `replaceStart`
  // from the caret, or the selection) through the diff rules.
  void commitText(const QString &text, int replaceStart, int replaceLength);
  bool imeEnabled() const { return inputSource_ == DocumentInputSource::platform && active_; }
  void scheduleRevealCaret();
  // The caret's rectangle, else the selection extent's (layout coordinates);
  // far into a long text, its line is laid out first.
  std::optional<QRectF> extentRect() const;
  void watchProxy();

  DocumentEditor *editor_;
  std::unique_ptr<DocumentComposer> ownComposer_;
  DocumentComposer *composer_;
  Notifier::Handle composerListener_ = 0;
  std::unique_ptr<EditContext> editContext_;
  std::unique_ptr<DocumentImeInput> ime_;
  DocumentMouseInteractor *mouse_;
  Notifier panUpdate_;
  Notifier::Handle panListener_ = 0;
  QList<DocumentKeyAction> keyboardActions_;
  DocumentInputSource inputSource_ = DocumentInputSource::platform;
  bool active_ = true;
  bool attached_ = false;
  std::optional<DocumentPosition> previousCaret_;
  bool revealScheduled_ = false;
  bool revealWhenLaidOut_ = false;  // the caret was revealed while a long text was still being laid out
  QPointer<QObject> proxy_;  // the graphics proxy the editor is embedded in, once focused
  LayoutExtensions extensions_;
};
