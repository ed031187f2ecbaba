#include "editor/key_dispatch.h"

#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "editor/text_panel_state.h"
#include "editor/outline.h"
#include "editor/shortcut_table.h"
#include "editor/text_autosave.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/core/key_names.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {
// The block caret side of an image, file or table block; none for other nodes.
std::optional<bool> blockIsRight(const DocumentNode *node) {
  if (const auto *n = dynamic_cast<const ImageNode *>(node)) return n->isRight();
  if (const auto *n = dynamic_cast<const FileNode *>(node)) return n->isRight();
  if (const auto *n = dynamic_cast<const TableNode *>(node)) return n->isRight();
  return std::nullopt;
}

void setBlockIsRight(DocumentNode *node, bool right) {
  if (auto *n = dynamic_cast<ImageNode *>(node)) n->setIsRight(right);
  else if (auto *n = dynamic_cast<FileNode *>(node)) n->setIsRight(right);
  else if (auto *n = dynamic_cast<TableNode *>(node)) n->setIsRight(right);
}

QString plainText(const DocumentNode *node) {
  const auto *t = dynamic_cast<const TextNode *>(node);
  return t ? t->text()->text() : QString();
}

// A key's label after un-shifting, as the page-level listener tests it.
QString labelOf(const QKeyEvent &e) {
  return document_keyboard_handler::keyLabel(document_keyboard_handler::unshiftUs(e.key()), e.text());
}

// The start of the document's first node or the end of its last, as their
// components place them; none without a layout.
std::optional<DocumentPosition> documentEdge(EditContext &context, bool start) {
  MutableDocument &document = context.editor().document();
  const DocumentNodePtr node = document.getNodeAt(start ? 0 : document.nodeCount() - 1);
  DocumentLayout *layout = context.documentLayout();
  const DocumentComponent *c = node && layout ? layout->getComponentByNodeId(node->id()) : nullptr;
  if (!c) return std::nullopt;
  return DocumentPosition{node->id(), start ? c->getBeginningPosition() : c->getEndPosition()};
}

// Where Shift with Home, End, Ctrl+Home, Ctrl+End, Page Up or Page Down moves
// the selection's extent (its base stays): the start or end of the extent's
// text, of the document, or a page (`page` layout pixels) up or down.
std::optional<DocumentPosition> shiftTarget(EditContext &context, const QString &name, const DocumentPosition &extent,
                                            double page) {
  MutableDocument &document = context.editor().document();
  DocumentLayout *layout = context.documentLayout();
  if (name == QLatin1String("Shift + KEY + Home") || name == QLatin1String("Shift + KEY + End")) {
    const auto *text = dynamic_cast<const TextNode *>(document.getNodeById(extent.nodeId).get());
    if (!text) return std::nullopt;
    const int end = int(text->text()->text().size());
    return DocumentPosition{extent.nodeId, TextNodePosition(name.endsWith(QLatin1String("Home")) ? 0 : end)};
  }
  if (name == QLatin1String("Ctrl + Shift + KEY + Home")) return documentEdge(context, true);
  if (name == QLatin1String("Ctrl + Shift + KEY + End")) return documentEdge(context, false);
  const bool up = name == QLatin1String("Shift + KEY + Page Up");
  if (!up && name != QLatin1String("Shift + KEY + Page Down")) return std::nullopt;
  const std::optional<QRectF> at = layout ? layout->getRectForPosition(extent) : std::nullopt;
  if (!at) return std::nullopt;
  const QPointF to(at->center().x(), at->center().y() + (up ? -page : page));
  if (auto p = layout->getDocumentPositionNearestToOffset(to)) return p;
  return documentEdge(context, up);
}

bool isCodeItem(const DocumentNode *node) {
  const auto *item = dynamic_cast<const ListItemNode *>(node);
  return item && item->type() == ListItemType::code;
}

// Leaving a code block downwards never stops on its closing fence line: Down
// on the last line of its text (or on the fence) goes to the node after the
// block, or into a new empty paragraph when the block ends the document.
// Ctrl+End (`toEnd`) when a code block ends the document does the latter.
// False, with nothing changed, when that does not apply.
bool leaveCodeBlock(EditContext &context, bool toEnd) {
  MutableDocument &document = context.editor().document();
  const auto selection = context.composer().selection();
  const DocumentNodePtr last = document.getNodeAt(document.nodeCount() - 1);
  if (!selection || !last) return false;
  if (toEnd) {
    if (!isCodeItem(last.get())) return false;
    context.operations().insertNewline(*last, QString());
    return true;
  }
  const DocumentNodePtr node = document.getNodeById(selection->extent.nodeId);
  const auto *item = dynamic_cast<const ListItemNode *>(node.get());
  if (!isCodeItem(item)) return false;
  // The block's closing fence: the caret's line, or the line after it.
  const DocumentNodePtr next = document.getNodeAfter(*node);
  const auto *nextItem = dynamic_cast<const ListItemNode *>(next.get());
  DocumentNodePtr fence;
  if (item->indent() == -2 || !next) fence = node;
  else if (isCodeItem(nextItem) && nextItem->indent() == -2) fence = next;
  else return false;
  DocumentLayout *layout = context.documentLayout();
  const DocumentComponent *c = layout ? layout->getComponentByNodeId(node->id()) : nullptr;
  if (!c || c->movePositionDown(selection->extent.nodePosition)) return false;
  const DocumentNodePtr after = document.getNodeAfter(*fence);
  if (!after) {
    context.operations().insertNewline(*fence, QString());
    return true;
  }
  if (fence == node) return false;  // the usual move goes there
  const DocumentComponent *target = layout->getComponentByNodeId(after->id());
  if (!target) return false;
  const qreal x = c->getOffsetForPosition(selection->extent.nodePosition).x();
  const DocumentPosition to{after->id(), target->getBeginningPositionNearX(x)};
  return context.operations().selectRegion(to, to);
}
}  // namespace

KeyDispatch::KeyDispatch(EditorMachine *editor, NoteMachine *store, TextAutosave *autosave)
    : keyCommandTable(document_keyboard_handler::keyCommandTable()), editor_(editor), store_(store), autosave_(autosave) {}

NotePageInterface *KeyDispatch::page() const { return editor_ ? editor_->page() : nullptr; }

TextPanelState *KeyDispatch::panels() const {
  NotePageInterface *p = page();
  return p ? p->panelState() : nullptr;
}

bool KeyDispatch::isCovered() const {
  return editor_ && editor_->note().entity && editor_->note().entity->isSecret && editor_->requests().isSecreting;
}

void KeyDispatch::onChange(bool textChanged) {
  if (autosave_) autosave_->onChange(textChanged);
}

// ---- the text layer ----------------------------------------------------------

ExecutionInstruction KeyDispatch::keyHandler(EditContext &context, const QKeyEvent &event) {
  using EI = ExecutionInstruction;
  if (!editor_ || isCovered()) return EI::blocked;
  if (const NotePageInterface *p = page(); p && !p->hasEditorView()) return EI::blocked;
  const QString name = document_keyboard_handler::getHandleKey(event);
  EditorKeyEventTarget target{context, *editor_, event};
  if (name == QLatin1String("RETURN")) return EI::blocked;
  if (name == QLatin1String("Ctrl + Y")) {
    if (NotePageInterface *p = page()) p->openAi(!p->isAiOpen());
  }
  TextPanelState *panels = this->panels();
  if (name == QLatin1String("ESC") && panels) {
    if (panels->isShowSelect()) panels->hideSelect();
    if (panels->isShowLink()) panels->hideLink();
  }
  if (panels && panels->isShowToolPanel()) {
    if (panelKeys(name, *panels)) return EI::blocked;
  } else {
    noPanelKeys(name, context, panels);
  }

  DocumentComposer &composer = context.composer();
  const std::optional<DocumentSelection> selection = composer.selection();
  if (!selection) {
    // The caret of an undo step comes back a moment later; the next undo or
    // redo need not wait for it.
    const bool history = name == QLatin1String("Ctrl + Z") || name == QLatin1String("Ctrl + Shift + Z");
    if (const auto it = keyCommandTable.constFind(name); history && it != keyCommandTable.constEnd()) (*it)(target);
    return EI::blocked;
  }
  MutableDocument &document = context.editor().document();
  const DocumentNodePtr node = document.getNodeById(selection->base.nodeId);
  if (dynamic_cast<const TableNode *>(node.get()) && editor_->requests().isTableInputFocus) return EI::continueExecution;

  if (NotePageInterface *p = page()) {
    if (name == QLatin1String("Ctrl + M")) p->insertImg();
    else if (name == QLatin1String("Ctrl + N")) p->insertFile();
    else if (name == QLatin1String("Ctrl + Shift + T")) p->insertTable();
  }

  const std::optional<bool> isRight = blockIsRight(node.get());
  if (isRight) {
    if (name == QLatin1String("LEFT") && *isRight) {
      setBlockIsRight(node.get(), false);
      return EI::blocked;
    }
    if (name == QLatin1String("RIGHT") && !*isRight) {
      setBlockIsRight(node.get(), true);
      return EI::blocked;
    }
    if (name == QLatin1String("ENTER") && !*isRight) {
      context.operations().insertNewlineAtFirst(std::max(0, document.getNodeIndexById(node->id())));
      onChange();
      return EI::blocked;
    }
  }

  if (name == QLatin1String("KEY + BACK")) {
    if (isRight && !*isRight) {
      context.operations().moveCaretUp();
      return EI::blocked;
    }
    const DocumentNodePtr first = document.getNodeAt(0);
    if (first && (document.nodeCount() == 1 || first == node)) {
      if (dynamic_cast<const ListItemNode *>(first.get()) && plainText(first.get()).isEmpty()) {
        editor_->setIsCurEntityEmpty(true);
      } else if (dynamic_cast<const ParagraphNode *>(first.get()) && plainText(first.get()).isEmpty()) {
        if (document.nodeCount() > 1) context.operations().deleteNode(first->id());
        editor_->askTitleFocus();
        editor_->refresh({.what = EditorChange::requests});
        return EI::blocked;
      } else if (blockIsRight(first.get()) && document.nodeCount() == 1) {
        context.operations().deleteSelection();
        context.operations().insertNewlineAtFirst(0);
        onChange();
        return EI::blocked;
      }
    }
  }

  if (name == QLatin1String("UP") && node && document.getNodeIndexById(node->id()) == 0) {
    editor_->askTitleFocus();
    composer.clearSelection();
    editor_->refresh({.what = EditorChange::requests});
    return EI::blocked;
  }

  const bool ctrlEnd = name == QLatin1String("Ctrl + KEY + End");
  if (ctrlEnd || name == QLatin1String("DOWN")) {
    const quint64 revision = document.revision();
    if (leaveCodeBlock(context, ctrlEnd)) {
      onChange(document.revision() != revision);
      return EI::blocked;
    }
  }
  if (ctrlEnd || name == QLatin1String("Ctrl + KEY + Home")) {
    if (const auto to = documentEdge(context, !ctrlEnd)) context.operations().selectRegion(*to, *to);
    return EI::blocked;
  }
  if (name.startsWith(QLatin1String("Shift + KEY + ")) || name.startsWith(QLatin1String("Ctrl + Shift + KEY + "))) {
    const double page = editor_->geometry().contentHeight / std::max(0.01, editor_->geometry().scale);
    if (const auto to = shiftTarget(context, name, selection->extent, page)) {
      context.operations().selectRegion(selection->base, *to);
      return EI::blocked;
    }
  }
  // Home, End and the tag input act on text nodes only; on a block they go on.
  const auto *textNode = dynamic_cast<const TextNode *>(node.get());
  if (textNode && name == QLatin1String("KEY + Home")) context.operations().addSelection(node->id(), 0, 0);
  else if (textNode && name == QLatin1String("KEY + End")) {
    const int end = int(textNode->text()->text().size());
    context.operations().addSelection(node->id(), end, end);
  }
  if (textNode && name == QLatin1String("KEY + SPACE") && tagInput(context, *selection)) return EI::blocked;

  const auto it = keyCommandTable.constFind(name);
  if (it == keyCommandTable.constEnd()) return EI::continueExecution;
  const quint64 revision = document.revision();
  // A paste is one undo step of its own.
  if (name == QLatin1String("Ctrl + V")) editor_->endTextStep();
  const KeyResult result = (*it)(target);
  // A caret move or a style for the next characters leaves nothing to save.
  const bool textChanged = context.editor().document().revision() != revision;
  switch (result) {
  case KeyResult::handled:
    onChange(textChanged);
    return EI::blocked;
  case KeyResult::skipRemainingHandlers:
    if (name == QLatin1String("Ctrl + V")) {
      if (NotePageInterface *p = page()) p->handlePaste(selection);
    } else {
      onChange(textChanged);
      if (panels && panels->isShowSelect()) panels->hideSelect();
      if (panels && panels->isShowLink()) panels->hideLink();
      editor_->refresh({.what = EditorChange::requests});
    }
    return EI::blocked;
  case KeyResult::ignored: break;
  }
  return EI::continueExecution;
}

// Keys of the open insert panel; true when the key was consumed.
bool KeyDispatch::panelKeys(const QString &name, TextPanelState &panels) {
  EditorMachine &e = *editor_;
  if (name == QLatin1String("ENTER")) {
    if (NotePageInterface *p = page()) p->handleTool(panels.toolPanelType());
    return true;
  }
  if (name == QLatin1String("Ctrl + /") || name == QLatin1String("ESC")) {
    panels.setToolPanelOffset(0.0);
    panels.hide();
    QTimer::singleShot(panelDelay, &e, [editor = &e, composer = std::weak_ptr<DocumentComposer>(e.note().composer)] {
      if (const auto c = composer.lock(); c && editor->requests().lastSelection) c->setSelection(editor->requests().lastSelection);
      editor->forgetCaret();
    });
    return true;
  }
  if (name == QLatin1String("UP") || name == QLatin1String("DOWN")) {
    const bool down = name == QLatin1String("DOWN");
    const QString &type = panels.toolPanelType();
    if (down && type != QLatin1String("image") && type != QLatin1String("todo") && panels.toolPanelOffset() < 1000) {
      panels.setToolPanelOffset(panels.toolPanelOffset() + 40);
      if (NotePageInterface *p = page()) p->animateToolList(panels.toolPanelOffset());
    } else if (!down && type != QLatin1String("clearTxt") && type != QLatin1String("strikeThrough") &&
               panels.toolPanelOffset() >= 40) {
      panels.setToolPanelOffset(panels.toolPanelOffset() - 40);
      if (NotePageInterface *p = page()) p->animateToolList(panels.toolPanelOffset());
    }
    panels.switchItem(down ? 1 : -1);
    return true;
  }
  return false;
}

void KeyDispatch::noPanelKeys(const QString &name, EditContext &context, TextPanelState *panels) {
  EditorMachine &e = *editor_;
  const bool panel = name == QLatin1String("Ctrl + /");
  if (name == QLatin1String("Ctrl + J")) return showEmojiPanel(e, context);
  if (panel && panels && context.composer().selection()) {
    const DocumentSelection selection = *context.composer().selection();
    DocumentLayout *layout = e.documentLayout();
    const std::optional<QRectF> rect = layout ? layout->getRectForPosition(selection.base) : std::nullopt;
    if (!rect) return;  // nothing to place a panel at
    e.rememberCaret(selection);
    panels->show(*rect);
    QTimer::singleShot(panelDelay, panels, [panels, editor = &e] {
      panels->setToolPanelOffset(0.0);
      if (NotePageInterface *page = editor->page()) page->animateToolList(0.0);
    });
    return;
  }
  NotePageInterface *p = page();
  if (name == QLatin1String("Ctrl + L") && p) p->showLinkDialog();
  if (name == QLatin1String("Ctrl + G") && p) p->showTagDialog();
}

// "#tag#" right before the caret, then a space: the text goes, the tag is added.
bool KeyDispatch::tagInput(EditContext &context, const DocumentSelection &selection) {
  if (!selection.base.nodePosition.isText()) return false;
  const DocumentNodePtr node = context.editor().document().getNodeById(selection.base.nodeId);
  const QString before = plainText(node.get()).left(selection.base.nodePosition.offset());
  // ECMAScript: /\#[^\#]+\#$/
  static const QRegularExpression pattern(QStringLiteral("#[^#]+#\\z"));
  const QRegularExpressionMatch m = pattern.match(before);
  if (!m.hasMatch()) return false;
  const QString tag = m.captured(0).mid(1, m.capturedLength(0) - 2);
  const int extent = selection.extent.nodePosition.isText() ? selection.extent.nodePosition.offset()
                                                            : selection.base.nodePosition.offset();
  context.operations().addSelection(node->id(), int(m.capturedStart(0)), extent);
  context.operations().deleteSelection();
  addTag(store_, editor_->note().entity, tag);
  return true;
}

void KeyDispatch::showEmojiPanel(EditorMachine &e, EditContext &context) {
  NotePageInterface *page = e.page();
  TextPanelState *panels = page ? page->panelState() : nullptr;
  if (!panels || !context.composer().selection()) return;
  const DocumentSelection selection = *context.composer().selection();
  DocumentLayout *layout = e.documentLayout();
  const std::optional<QRectF> rect = layout ? layout->getRectForPosition(selection.base) : std::nullopt;
  if (!rect) return;  // nothing to place a panel at
  e.rememberCaret(selection);
  if (panels->isShowEmoji()) {
    panels->hideEmoji();
  } else {
    page->setTitleEmoji(false);
    panels->showEmoji(*rect);
  }
}

void KeyDispatch::addTag(NoteMachine *store, const EntityPtr &note, const QString &tag) {
  if (!store || !note) return;
  if (!note->tags.contains(tag)) {
    QStringList tags = note->tags;
    tags.append(tag);
    store->saveEditedEntity(note, {.tags = tags});
    store->sync().docTagApi(note->id, tag, 1);
  }
  store->addTag(tag);
  store->save();
}

// ---- the page ------------------------------------------------------------------

std::function<void()> KeyDispatch::focusSearch() const {
  if (!page()) return {};
  return [editor = QPointer<EditorMachine>(editor_)] {
    if (NotePageInterface *page = editor ? editor->page() : nullptr) page->focusSearch();
  };
}

KeyResult KeyDispatch::allHandleKeyWrapper(const QKeyEvent &event) {
  if (!editor_ || event.isAutoRepeat()) return KeyResult::ignored;
  EditorMachine &e = *editor_;
  const QString label = labelOf(event);
  const Qt::KeyboardModifiers m = event.modifiers();
  DrawingController *drawing = e.note().drawingController.get();
  const bool isE = label == QLatin1String("E");

  if (event.type() == QEvent::KeyPress) {
    const bool ctrl = m & Qt::ControlModifier, shift = (m & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    const bool z = label == QLatin1String("Z");
    if (e.layers().mode == EditorLayer::paint && drawing) {
      if (isE && drawing->paintType() != PaintType::eraser) {
        drawing->setLastPen();
        drawing->setPaintType(PaintType::eraser);
        drawing->setThickness(30.0);
        e.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
      } else if (ctrl && shift && z) drawing->redo();
      else if (ctrl && z) drawing->undo();
    } else if (e.layers().mode == EditorLayer::mind) {
      if (ctrl && shift && z) e.historyRedo(EditorLayer::mind);
      else if (ctrl && z) e.historyUndo(EditorLayer::mind);
    } else if (e.layers().mode == EditorLayer::flow) {
      if (ctrl && shift && z) e.historyRedo(EditorLayer::flow);
      else if (ctrl && z) e.historyUndo(EditorLayer::flow);
      if (FlowPolicySet *flow = e.flowPolicySet(); flow && flow->isInitialized()) flow->handleKeyDown(label, ctrl);
      if (NotePageInterface *p = page(); ctrl && p) p->flowCtrl();
    }
    if (ctrl && label == QLatin1String("F")) outline::openOutlineView(e, !e.requests().isSearchBarShow, focusSearch());
    if (ctrl && label == QLatin1String("Q") && store_) store_->settings().switchBar();
    if (ctrl && label == QLatin1String("Tab") && store_) store_->settings().switchMenu();
  } else if (event.type() == QEvent::KeyRelease) {
    // The state after the release: a released modifier key is no longer held.
    const bool shift = (m & Qt::ShiftModifier) && event.key() != Qt::Key_Shift;
    const bool ctrl = (m & Qt::ControlModifier) && event.key() != Qt::Key_Control;
    if (!shift) {
      if (e.layers().mode == EditorLayer::paint && drawing && isE && drawing->paintType() == PaintType::eraser &&
          drawing->restoreLastPen())
        e.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
    }
    if (FlowPolicySet *flow = e.flowPolicySet(); flow && flow->isInitialized()) flow->handleKeyUp(ctrl);
  }
  return KeyResult::ignored;
}

KeyResult KeyDispatch::titleHandleKey(const QKeyEvent &event, bool composing) {
  if (isCovered()) return KeyResult::handled;
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat() || composing) return KeyResult::ignored;
  const int key = event.key();
  const bool toText = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down ||
                      ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(event.modifiers() & Qt::ControlModifier));
  if (!toText) return KeyResult::ignored;
  if (NotePageInterface *p = page()) p->editorFocus();
  return KeyResult::handled;
}
