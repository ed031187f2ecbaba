#include "rich_editor/view/rich_editor.h"

#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/infrastructure/logging.h"
#include "rich_editor/view/document_gestures_mouse.h"
#include "rich_editor/view/editor_key_handler.h"
#include "base/guarded.h"
#include "ui_kit/proxy_tab.h"

#include <QGraphicsProxyWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>
#include <QToolTip>

namespace {
const QColor kDragFeedback = QColor::fromRgba(0xFF64DD17);
}  // namespace

RichEditor::RichEditor(DocumentEditor *editor, DocumentComposer *composer, QWidget *parent)
    : EditorView(parent), editor_(editor), composer_(composer) {
  if (!composer_) {
    ownComposer_ = std::make_unique<DocumentComposer>();
    composer_ = ownComposer_.get();
  }
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  extensions_.textStyles = defaultStyleBuilder(documentLayout().theme());
  extensions_.selectionStyles = SelectionStyle();
  documentLayout().setExtensions(extensions_);
  createEditContext();
  mouse_ = new DocumentMouseInteractor(this, [this]() -> EditContext & { return *editContext_; }, &panUpdate_);
  panListener_ = panUpdate_.addListener([this] {
    if (!attached_) return;
    // After the gesture's own step, as the selection it moved settles.
    QMetaObject::invokeMethod(this, [this] { sendEditingValue(); }, Qt::QueuedConnection);
  });
  keyboardActions_ = {&editorKeyHandler};
  documentLayout().setLaidOutMoreCallback([this] {
    // A caret shown while the text before it was laid out may have moved: shown again at the end.
    if (documentLayout().isLayingOut()) return;
    if (revealWhenLaidOut_) scheduleRevealCaret();
    emit laidOutToEnd();
  });
  setDocument(editor_->documentPtr());
  listenToComposer();
  setSelection(composer_->selection());
}

RichEditor::~RichEditor() {
  composer_->removeListener(composerListener_);
  panUpdate_.removeListener(panListener_);
}

void RichEditor::createEditContext() {
  DocumentLayoutResolver resolver = [this]() -> DocumentLayout * { return &documentLayout(); };
  auto operations = std::make_shared<CommonEditorOperations>(editor_, composer_, resolver);
  editContext_ = std::make_unique<EditContext>(editor_, resolver, composer_, operations);
  TextEditingValue keep = ime_ ? ime_->currentTextEditingValue() : TextEditingValue();
  ime_ = std::make_unique<DocumentImeInput>(*editContext_);
  ime_->setCurrentTextEditingValue(keep);
}

void RichEditor::listenToComposer() {
  composerListener_ = composer_->addListener([this] { onComposerChange(); });
}

void RichEditor::setDocumentEditor(DocumentEditor *editor) {
  if (editor == editor_) return;
  editor_ = editor;
  composer_->clearSelection();
  createEditContext();
  setDocument(editor_->documentPtr());
}

void RichEditor::setInputSource(DocumentInputSource source) {
  inputSource_ = source;
  setAttribute(Qt::WA_InputMethodEnabled, imeEnabled());
}

void RichEditor::setActive(bool active) {
  active_ = active;
  setAttribute(Qt::WA_InputMethodEnabled, imeEnabled());
  if (!active_) detachFromIme();
}

void RichEditor::setComponentBuilders(QList<NodeComponentBuilder> builders) {
  documentLayout().setComponentBuilders(std::move(builders));
}

void RichEditor::setTextStyles(TextStyleFunction styles) {
  extensions_.textStyles = std::move(styles);
  documentLayout().setExtensions(extensions_);
}

void RichEditor::setSelectionStyle(const SelectionStyle &style) {
  // The same style again would restyle every row.
  if (extensions_.selectionStyles && *extensions_.selectionStyles == style) return;
  extensions_.selectionStyles = style;
  documentLayout().setExtensions(extensions_);
}

void RichEditor::setOnTapCallBack(std::function<void(const TapDownDetails &)> fn) { mouse_->onTapCallBack = std::move(fn); }
void RichEditor::setOnPenEndCallBack(std::function<void()> fn) { mouse_->onPenEndCallBack = std::move(fn); }

// ---- composer ----

void RichEditor::onComposerChange() {
  guarded(lcEditorLayout, "composer change", [&] {
    setSelection(composer_->selection());
    updateComposerPreferencesAtSelection();
    mouse_->onSelectionChange();
    scheduleRevealCaret();
    if (attached_) {
      documentLayout().setPreedit(QString(), -1, QString(), 0);
      QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    }
  });
}

void RichEditor::updateComposerPreferencesAtSelection() {
  const auto &selection = composer_->selection();
  const std::optional<DocumentPosition> extent = selection ? std::optional(selection->extent) : std::nullopt;
  if (extent == previousCaret_) return;
  previousCaret_ = extent;
  auto &preferences = composer_->composerPreferences();
  preferences.clearStyles();
  if (!selection || !selection->isCollapsed()) return;
  auto node = std::dynamic_pointer_cast<TextNode>(editor_->document().getNodeById(extent->nodeId));
  if (!node || !extent->nodePosition.isText()) return;
  const int offset = extent->nodePosition.offset();
  const AttributedText &text = *node->text();
  if (offset == 0) {
    if (text.text().isEmpty()) return;
    preferences.addStyles(text.getAllAttributionsAt(1));
  } else {
    preferences.addStyles(text.getAllAttributionsAt(offset - 1));
  }
}

// ---- the host ----

void RichEditor::scheduleRevealCaret() {
  if (revealScheduled_) return;
  revealScheduled_ = true;
  QMetaObject::invokeMethod(this, [this] { revealCaret(); }, Qt::QueuedConnection);
}

void RichEditor::revealCaret() {
  revealScheduled_ = false;
  if (mouse_->isPointerDown()) return;
  guarded(lcEditorLayout, "reveal caret", [&] {
    const std::optional<QRectF> rect = extentRect();
    revealWhenLaidOut_ = rect && documentLayout().isLayingOut();
    if (rect) emit caretRectChanged(rect->translated(documentLayout().origin()));
  });
}

std::optional<QRectF> RichEditor::extentRect() const {
  if (auto caret = documentLayout().caretRect()) return caret;
  // Far into a long text the part around it is laid out first.
  const auto &selection = composer_->selection();
  if (!selection) return std::nullopt;
  return documentLayout().getRectForPosition(selection->extent);
}

// Inside a graphics proxy the proxy turns Tab into a focus move before the
// embedded widget sees it; the editor takes it from the proxy first.
void RichEditor::watchProxy() { proxy_tab::watch(this, this, proxy_); }

static bool isTabKey(const QEvent *event) { return proxy_tab::isTabPress(event); }

bool RichEditor::eventFilter(QObject *watched, QEvent *event) {
  if (watched == proxy_ && hasFocus() && isTabKey(event)) {
    event->setAccepted(false);
    QCoreApplication::sendEvent(this, event);
    return event->isAccepted();
  }
  return EditorView::eventFilter(watched, event);
}

// ---- keys ----

bool RichEditor::handleKey(const QKeyEvent &event) {
  qCInfo(lcEditorKeys) << "Handling key press:" << event.key();
  ExecutionInstruction instruction = ExecutionInstruction::continueExecution;
  for (const auto &action : keyboardActions_) {
    instruction = action(*editContext_, event);
    if (instruction != ExecutionInstruction::continueExecution) break;
  }
  return instruction == ExecutionInstruction::blocked;
}

void RichEditor::keyPressEvent(QKeyEvent *event) {
  bool consumed = false;
  guarded(lcEditorKeys, "key press", [&] {
    consumed = handleKey(*event);
    if (consumed) {
      sendEditingValue();
      return;
    }
    // Typed text the input method left to us arrives as the key's text.
    const QString text = event->text();
    if (imeEnabled() && !text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
      commitText(text, 0, 0);
      consumed = true;
    }
  });
  if (consumed) {
    event->accept();
    revealCaret();
  } else {
    EditorView::keyPressEvent(event);
  }
}

// ---- input method ----

void RichEditor::sendEditingValue() {
  if (!attached_) return;
  ime_->setCurrentTextEditingValue(ime_->syncImeWithDocumentAndComposer());
  QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void RichEditor::attachToIme() {
  if (!imeEnabled()) return;
  if (!attached_ && hasFocus()) {
    attached_ = true;
    ime_->setCurrentTextEditingValue(ime_->syncImeWithDocumentAndComposer());
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
  }
}

void RichEditor::detachFromIme() {
  if (!attached_) return;
  qCInfo(lcEditorIme) << "Detaching TextInputClient from TextInput.";
  attached_ = false;
  documentLayout().setPreedit(QString(), -1, QString(), 0);
  composer_->clearSelection();
  ime_->setCurrentTextEditingValue({});
}

void RichEditor::commitText(const QString &text, int replaceStart, int replaceLength) {
  // Text with nothing to replace goes in at the caret, and text over a
  // selection replaces it, whichever way it was made: the selection goes,
  // the text comes at its upstream end. Neither needs the editing value's
  // text, which is the whole paragraph.
  if (const auto &selection = composer_->selection(); selection && replaceStart == 0 && replaceLength == 0) {
    if (!selection->isCollapsed()) editContext_->operations().deleteSelection();
    if (!text.isEmpty()) ime_->insertText(text);
    ime_->setCurrentTextEditingValue(ime_->syncImeWithDocumentAndComposer());
    return;
  }
  // A replacement around the caret: the old value is taken from the
  // document now, so the diff always compares against what it holds.
  const TextEditingValue old = ime_->syncImeWithDocumentAndComposer();
  ime_->setCurrentTextEditingValue(old);
  if (old.selectionBase < 0) return;
  const int a = std::min(old.selectionBase, old.selectionExtent), b = std::max(old.selectionBase, old.selectionExtent);
  int from = a, to = b;
  if (replaceStart != 0 || replaceLength != 0) {
    from = std::clamp(old.selectionExtent + replaceStart, 0, int(old.text.size()));
    to = std::clamp(from + replaceLength, from, int(old.text.size()));
  }
  QString next = old.text;
  next.replace(from, to - from, text);
  const int caret = from + int(text.size());
  ime_->updateEditingValue({next, caret, caret});
}

void RichEditor::inputMethodEvent(QInputMethodEvent *event) {
  if (!imeEnabled()) {
    event->ignore();
    return;
  }
  guarded(lcEditorIme, "input method event", [&] {
    if (!attached_) attachToIme();
    if (!event->commitString().isEmpty() || event->replacementLength() > 0)
      commitText(event->commitString(), event->replacementStart(), event->replacementLength());
    QString preedit = event->preeditString();
    // A composition replaces the selection, as in every text field: the
    // selection goes at once and the pre-edit shows in its place.
    if (!preedit.isEmpty() && composer_->selection() && !composer_->selection()->isCollapsed()) {
      editContext_->operations().deleteSelection();
      sendEditingValue();
    }
    const auto &selection = composer_->selection();
    int cursor = int(preedit.size());
    for (const auto &attribute : event->attributes())
      if (attribute.type == QInputMethodEvent::Cursor) cursor = attribute.start;
    if (selection && selection->extent.nodePosition.isText())
      documentLayout().setPreedit(selection->extent.nodeId, selection->extent.nodePosition.offset(), preedit, cursor);
    else documentLayout().setPreedit(QString(), -1, QString(), 0);
  });
  event->accept();
  revealCaret();
}

QVariant RichEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
  QVariant result;
  guarded(lcEditorIme, "input method query", [&] {
    auto *self = const_cast<RichEditor *>(this);
    switch (query) {
    case Qt::ImEnabled: result = imeEnabled(); return;
    case Qt::ImHints: result = int(Qt::ImhMultiLine); return;
    case Qt::ImCursorRectangle: {
      result = extentRect().value_or(QRectF()).translated(documentLayout().origin()).toAlignedRect();
      return;
    }
    case Qt::ImSurroundingText: result = self->ime_->syncImeWithDocumentAndComposer().text; return;
    case Qt::ImCursorPosition: result = self->ime_->syncImeWithDocumentAndComposer().selectionExtent; return;
    case Qt::ImAnchorPosition: result = self->ime_->syncImeWithDocumentAndComposer().selectionBase; return;
    case Qt::ImCurrentSelection: {
      const auto v = self->ime_->syncImeWithDocumentAndComposer();
      const int a = std::min(v.selectionBase, v.selectionExtent), b = std::max(v.selectionBase, v.selectionExtent);
      result = a >= 0 ? v.text.mid(a, b - a) : QString();
      return;
    }
    default: result = EditorView::inputMethodQuery(query); return;
    }
  });
  return result;
}

// ---- focus ----

void RichEditor::focusInEvent(QFocusEvent *event) {
  EditorView::focusInEvent(event);
  guarded(lcEditorIme, "focus in", [&] {
    watchProxy();
    setShowCaret(true);
    attachToIme();
  });
}

void RichEditor::focusOutEvent(QFocusEvent *event) {
  EditorView::focusOutEvent(event);
  guarded(lcEditorIme, "focus out", [&] {
    setShowCaret(false);
    // A window switch, a popup or a field of a block inside the editor (a table
    // cell) keeps the editor's place; a real focus move elsewhere ends the
    // input connection and with it the caret.
    // (Inside a graphics proxy the application's focus widget is the view: the
    // embedding window knows the new focus child.)
    for (const QWidget *next : {QApplication::focusWidget(), window()->focusWidget()})
      if (next && next != this && isAncestorOf(next) && next->hasFocus()) return;
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) detachFromIme();
  });
}

// ---- mouse ----

void RichEditor::mousePressEvent(QMouseEvent *event) {
  // A click ends a composition: the input method commits it where it was typed.
  if (attached_ && documentLayout().hasPreedit()) QGuiApplication::inputMethod()->commit();
  mouse_->mousePress(event);
  event->accept();
}

void RichEditor::mouseMoveEvent(QMouseEvent *event) {
  mouse_->mouseMove(event);
  event->accept();
}

void RichEditor::mouseReleaseEvent(QMouseEvent *event) {
  mouse_->mouseRelease(event);
  event->accept();
}

// The tap-sequence recogniser counts clicks itself: a double click is a press.
void RichEditor::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

bool RichEditor::event(QEvent *event) {
  // Tab and Shift+Tab indent and unindent; the focus moves on only when the
  // keyboard actions leave them.
  if (isTabKey(event)) {
    event->setAccepted(false);
    keyPressEvent(static_cast<QKeyEvent *>(event));
    if (event->isAccepted()) return true;
  }
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    const QPointF doc = toLayout(help->pos());
    if (auto r = documentLayout().dragHandleRect(); r && r->contains(doc))
      QToolTip::showText(help->globalPos(), QStringLiteral("拖动改变位置"), this);
    else if (auto r = documentLayout().insertHintRect(); r && r->contains(doc))
      QToolTip::showText(help->globalPos(), QStringLiteral("打开插入面板(Ctrl+/)"), this);
    else QToolTip::hideText();
    return true;
  }
  // A block widget's height changed (updateGeometry): its row follows.
  if (event->type() == QEvent::LayoutRequest) documentLayout().remeasureWidgetRows();
  return EditorView::event(event);
}

void RichEditor::paintEvent(QPaintEvent *event) {
  EditorView::paintEvent(event);
  if (!mouse_->isBlockDragging()) return;
  // The dragged block's feedback bar follows the pointer.
  QPainter painter(this);
  painter.setOpacity(0.9);
  const QPointF at = mouse_->blockDragPoint() - mouse_->blockDragAnchor() + QPointF(20, 10);
  const QRectF bar(at, QSizeF(std::max(100, window()->width() - 100), 30));
  painter.fillRect(bar, kDragFeedback);
  painter.drawPixmap(QPointF(bar.left() + 6, bar.top() + 5), tintedPicture(QStringLiteral(":/assets/images/drag.png"), Qt::black, 20));
  QFont font(QStringLiteral("msyh"));
  font.setPixelSize(14);
  font.setWeight(QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(bar.adjusted(6 + 20 + 6, 6, -6, -6), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("请上下拖动到目的位置"));
}
