/*
 * Decides what a key press does in the text, in the title and on the page as a whole. In the text,
 * keyHandler names the key and runs the matching rows of one shared table in two passes, first
 * those that need no selection, then those that work on one; a key that no row stops goes to the
 * command table. A row either ends the key with an instruction or lets it go on, so the order of
 * the rows matters. Commands compare the document's revision before and after, so that the
 * autosave learns whether text changed. The page-level listener serves the drawing and diagram
 * layers and lets the key go on, while the title handler moves the focus into the text.
 */
#include "editor/key_dispatch.h"
#include "dataMachine/note_services.h"

#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "editor/text_panel_state.h"
#include "editor/outline.h"
#include "editor/shortcut_table.h"
#include "editor/text_autosave.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "rich_editor/core/block_traits.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/core/key_names.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {
// The block caret side of a block that has one; none for other nodes.
std::optional<bool> blockIsRight(const DocumentNode *node) {
  const BlockTraits *kind = node ? blockTraitsOf(*node) : nullptr;
  // Paragraphs and other kinds without a caret side give no value, which callers must keep apart
  // from false, the side before the block.
  if (!kind || !kind->isRight) return std::nullopt;
  return kind->isRight(*node);
}

void setBlockIsRight(DocumentNode *node, bool right) {
  if (const BlockTraits *kind = node ? blockTraitsOf(*node) : nullptr; kind && kind->setIsRight)
    kind->setIsRight(*node, right);
}

// Also empty for a null node or a block, so an empty result does not prove that the node is an
// empty text; callers that need that check the node's type too.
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
  // A position can be had only from a component, so a node that is not laid out has no edge here.
  if (!c) return std::nullopt;
  return DocumentPosition{node->id(), start ? c->getBeginningPosition() : c->getEndPosition()};
}

// The start or end of the text of the extent's node; none on a block.
std::optional<DocumentPosition> textEdge(MutableDocument &document, const DocumentPosition &extent, bool start) {
  const auto *text = dynamic_cast<const TextNode *>(document.getNodeById(extent.nodeId).get());
  if (!text) return std::nullopt;
  // The edge is that of the node's whole text, not of the wrapped line the extent stands on.
  return DocumentPosition{extent.nodeId, TextNodePosition(start ? 0 : int(text->text()->text().size()))};
}

// A page (`page` layout pixels) up or down from the extent: the nearest
// position there, else the document's edge that way; none without a layout.
std::optional<DocumentPosition> pageStep(EditContext &context, const DocumentPosition &extent, double page, bool up) {
  DocumentLayout *layout = context.documentLayout();
  const std::optional<QRectF> at = layout ? layout->getRectForPosition(extent) : std::nullopt;
  if (!at) return std::nullopt;
  // The x of the extent is kept and y grows downwards: from a centre at y 900 with a page of 600,
  // up aims at 300 and down at 1500.
  const QPointF to(at->center().x(), at->center().y() + (up ? -page : page));
  if (auto p = layout->getDocumentPositionNearestToOffset(to)) return p;
  return documentEdge(context, up);
}

// False for null as well, since the cast of a null pointer gives null; leaveCodeBlock relies on
// this before it uses the item.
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
    // Here the caret may be anywhere; what counts is whether the last node of the document is a
    // code item.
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
  // An indent of -2 marks the fence item. A code item with nothing after it also counts as the end
  // of its block, so a block without a closing fence can still be left.
  if (item->indent() == -2 || !next) fence = node;
  else if (isCodeItem(nextItem) && nextItem->indent() == -2) fence = next;
  else return false;
  DocumentLayout *layout = context.documentLayout();
  const DocumentComponent *c = layout ? layout->getComponentByNodeId(node->id()) : nullptr;
  // A position further down in the same component means the caret is not yet on the last line, so
  // the usual move has to keep it in the block.
  if (!c || c->movePositionDown(selection->extent.nodePosition)) return false;
  const DocumentNodePtr after = document.getNodeAfter(*fence);
  // The block ends the document, so there is nowhere to go until a paragraph is made after the
  // fence.
  if (!after) {
    context.operations().insertNewline(*fence, QString());
    return true;
  }
  if (fence == node) return false;  // the usual move goes there
  const DocumentComponent *target = layout->getComponentByNodeId(after->id());
  if (!target) return false;
  // The caret's x is carried over, so that it lands near the same column in the node after the
  // block.
  const qreal x = c->getOffsetForPosition(selection->extent.nodePosition).x();
  const DocumentPosition to{after->id(), target->getBeginningPositionNearX(x)};
  return context.operations().selectRegion(to, to);
}
}  // namespace

// The store and the autosave may be null: tagging, the settings switches and the save reports are
// then skipped. Without an editor, keyHandler blocks the key and the page listener ignores it.
KeyDispatch::KeyDispatch(EditorMachine *editor, NoteMachine *store, TextAutosave *autosave)
    : keyCommandTable(document_keyboard_handler::keyCommandTable()), editor_(editor), store_(store), autosave_(autosave) {}

NotePageInterface *KeyDispatch::page() const { return editor_ ? editor_->page() : nullptr; }

// Null when there is no page, so the rows test it before they touch a panel.
TextPanelState *KeyDispatch::panels() const {
  NotePageInterface *p = page();
  return p ? p->panelState() : nullptr;
}

// True while the open note is secret and isSecreting is still set; EditorMachine::switchSecreting
// clears that flag. keyHandler and titleHandleKey swallow their keys as long as this holds.
// Without an editor or an open note it is false.
bool KeyDispatch::isCovered() const {
  return editor_ && editor_->note().entity && editor_->note().entity->isSecret && editor_->requests().isSecreting;
}

// The flag is false for a key that was acted on but left the document's revision as it was, such
// as a caret move.
void KeyDispatch::onChange(bool textChanged) {
  if (autosave_) autosave_->onChange(textChanged);
}

// ---- the text layer ----------------------------------------------------------

struct KeyDispatch::Press {
  // The key with its modifiers as getHandleKey spells it, for instance "Ctrl + KEY + End". It
  // picks both the rows and the command, so the strings in keyTable must match that spelling
  // exactly.
  QString name;
  // The context and the event are held by reference, so a Press must not outlive the handler call
  // that made it; a row that starts a timer must not capture it.
  EditContext &context;
  const QKeyEvent &event;
  TextPanelState *panels;
  std::optional<DocumentSelection> selection;  // set for the rows that need one
  DocumentNodePtr node;                        // the node of the selection's base

  MutableDocument &document() const { return context.editor().document(); }
  // False without panels too, so the rows that ask for a closed insert panel also run when there
  // is no page.
  bool toolPanel() const { return panels && panels->isShowToolPanel(); }
  // The caret side of an image, file or table block under the selection.
  std::optional<bool> blockSide() const { return blockIsRight(node.get()); }
};

// Built on the first call and then shared by every KeyDispatch, which is why a row gets the
// dispatch and the press as arguments and must not capture either. A row that returns no step
// passes the key to the next row and in the end to the command table.
const QHash<QString, QList<KeyDispatch::Row>> &KeyDispatch::keyTable() {
  using EI = ExecutionInstruction;
  static const QHash<QString, QList<Row>> table = [] {
    QHash<QString, QList<Row>> t;
    // Appends the same row under each of the keys. An empty `when` means the row applies without a
    // test, and the order of the add calls is the order in which the rows of a key are tried.
    auto add = [&t](Stage stage, std::initializer_list<const char *> keys, std::function<bool(const Press &)> when,
                    std::function<Step(KeyDispatch &, Press &)> run) {
      for (const char *key : keys) t[QLatin1String(key)].append({stage, when, run});
    };
    const Stage any = Stage::always, onSelection = Stage::onSelection;
    const auto toolPanel = [](const Press &k) { return k.toolPanel(); };
    const auto noToolPanel = [](const Press &k) { return !k.toolPanel(); };
    // Neither this nor afterBlock holds on a text node, because blockSide has no value there.
    const auto beforeBlock = [](const Press &k) {
      const std::optional<bool> right = k.blockSide();
      return right && !*right;
    };
    const auto afterBlock = [](const Press &k) { return k.blockSide().value_or(false); };
    const auto onText = [](const Press &k) { return dynamic_cast<const TextNode *>(k.node.get()) != nullptr; };
    const auto inFirstNode = [](const Press &k) { return k.node && k.document().getNodeIndexById(k.node->id()) == 0; };
    // The first node when the caret is in it or it is the only one.
    const auto firstNode = [](const Press &k) {
      const DocumentNodePtr first = k.document().getNodeAt(0);
      return first && (k.document().nodeCount() == 1 || first == k.node) ? first : DocumentNodePtr();
    };
    const auto emptyFirstItem = [firstNode](const Press &k) {
      const DocumentNodePtr first = firstNode(k);
      // The type is tested as well as the text, since plainText is empty for an image or a table
      // too.
      return dynamic_cast<const ListItemNode *>(first.get()) && plainText(first.get()).isEmpty();
    };
    const auto emptyFirstParagraph = [firstNode](const Press &k) {
      const DocumentNodePtr first = firstNode(k);
      return dynamic_cast<const ParagraphNode *>(first.get()) && plainText(first.get()).isEmpty();
    };
    const auto onlyBlock = [firstNode](const Press &k) {
      // The optional itself is tested, not the side in it: true for a block with a caret side,
      // whichever side the caret is on.
      return k.document().nodeCount() == 1 && blockIsRight(firstNode(k).get());
    };
    const auto select = [](Press &k, const std::optional<DocumentPosition> &to) -> Step {
      // With no target the key goes on, so the command table still gets its turn.
      if (!to) return std::nullopt;
      k.context.operations().selectRegion(k.selection->base, *to);
      return EI::blocked;
    };
    const auto leaveCode = [](KeyDispatch &d, Press &k, bool toEnd) -> Step {
      // Stepping out to an existing node leaves the revision alone, while adding a paragraph
      // raises a change; the comparison gives the autosave the right flag for both.
      const quint64 revision = k.document().revision();
      if (!leaveCodeBlock(k.context, toEnd)) return std::nullopt;
      d.onChange(k.document().revision() != revision);
      return EI::blocked;
    };

    // Any caret: the panels over the text, and undo while the caret is away.
    add(any, {"RETURN"}, {}, [](KeyDispatch &, Press &) -> Step { return EI::blocked; });
    // Opens or closes the AI view and lets the key go on, as the other rows without EI::blocked
    // do.
    add(any, {"Ctrl + Y"}, {}, [](KeyDispatch &d, Press &) -> Step {
      if (NotePageInterface *p = d.page()) p->openAi(!p->isAiOpen());
      return std::nullopt;
    });
    // Returns no step on purpose of order: the next ESC row still has to close the insert panel
    // when that is open too.
    add(any, {"ESC"}, [](const Press &k) { return k.panels != nullptr; }, [](KeyDispatch &, Press &k) -> Step {
      if (k.panels->isShowSelect()) k.panels->hideSelect();
      if (k.panels->isShowLink()) k.panels->hideLink();
      return std::nullopt;
    });
    // The key ends here, so choosing an item does not also break the line in the text.
    add(any, {"ENTER"}, toolPanel, [](KeyDispatch &d, Press &k) -> Step {
      if (NotePageInterface *p = d.page()) p->handleTool(k.panels->toolPanelType());
      return EI::blocked;
    });
    // Must stay above the row that opens the panel and must block: if the key went on, that row
    // would find the panel closed and could open it again with the same press.
    add(any, {"Ctrl + /", "ESC"}, toolPanel, [](KeyDispatch &d, Press &k) -> Step {
      d.closeToolPanel(*k.panels);
      return EI::blocked;
    });
    add(any, {"UP", "DOWN"}, toolPanel, [](KeyDispatch &d, Press &k) -> Step {
      d.moveInToolPanel(*k.panels, k.event.key() == Qt::Key_Down);
      return EI::blocked;
    });
    add(any, {"Ctrl + J"}, noToolPanel, [](KeyDispatch &d, Press &k) -> Step {
      showEmojiPanel(*d.editor_, k.context);
      return std::nullopt;
    });
    add(any, {"Ctrl + /"}, [](const Press &k) { return k.panels && !k.toolPanel(); }, [](KeyDispatch &d, Press &k) -> Step {
      d.openToolPanel(k.context, *k.panels);
      return std::nullopt;
    });
    add(any, {"Ctrl + L"}, noToolPanel, [](KeyDispatch &d, Press &) -> Step {
      if (NotePageInterface *p = d.page()) p->showLinkDialog();
      return std::nullopt;
    });
    add(any, {"Ctrl + G"}, noToolPanel, [](KeyDispatch &d, Press &) -> Step {
      if (NotePageInterface *p = d.page()) p->showTagDialog();
      return std::nullopt;
    });
    // The caret of an undo step comes back a moment later; the next undo or
    // redo need not wait for it.
    add(any, {"Ctrl + Z", "Ctrl + Shift + Z"}, [](const Press &k) { return !k.context.composer().selection(); },
        [](KeyDispatch &d, Press &k) -> Step {
          EditorKeyEventTarget target{k.context, *d.editor_, k.event};
          // The command is run from here because keyHandler stops after the first pass when there
          // is no selection, and applying a text snapshot clears the selection. The command's
          // result is not needed, as the key ends here either way.
          if (const auto it = d.keyCommandTable.constFind(k.name); it != d.keyCommandTable.constEnd()) (*it)(target);
          return EI::blocked;
        });

    // With a selection: inserts, blocks, the first node, moves.
    add(onSelection, {"Ctrl + M"}, {}, [](KeyDispatch &d, Press &) -> Step {
      if (NotePageInterface *p = d.page()) p->insertImg();
      return std::nullopt;
    });
    add(onSelection, {"Ctrl + N"}, {}, [](KeyDispatch &d, Press &) -> Step {
      if (NotePageInterface *p = d.page()) p->insertFile();
      return std::nullopt;
    });
    add(onSelection, {"Ctrl + Shift + T"}, {}, [](KeyDispatch &d, Press &) -> Step {
      if (NotePageInterface *p = d.page()) p->insertTable();
      return std::nullopt;
    });
    // A block has a caret place on both sides. Left from the far side stays on the block and
    // changes the side; the next Left no longer meets this condition and goes on to the usual
    // move.
    add(onSelection, {"LEFT"}, afterBlock, [](KeyDispatch &, Press &k) -> Step {
      setBlockIsRight(k.node.get(), false);
      return EI::blocked;
    });
    add(onSelection, {"RIGHT"}, beforeBlock, [](KeyDispatch &, Press &k) -> Step {
      setBlockIsRight(k.node.get(), true);
      return EI::blocked;
    });
    // The line goes in at the block's own index and so above it: for a block at index 3 the new
    // line becomes node 3 and the block node 4. std::max keeps a negative index out of the call.
    add(onSelection, {"ENTER"}, beforeBlock, [](KeyDispatch &d, Press &k) -> Step {
      k.context.operations().insertNewlineAtFirst(std::max(0, k.document().getNodeIndexById(k.node->id())));
      d.onChange();
      return EI::blocked;
    });
    // Backspace in front of a block moves the caret up and leaves the block alone. This row comes
    // before the other Backspace rows, so they do not see a caret on this side.
    add(onSelection, {"KEY + BACK"}, beforeBlock, [](KeyDispatch &, Press &k) -> Step {
      k.context.operations().moveCaretUp();
      return EI::blocked;
    });
    // Sets the flag, whose refresh follows on a timer, and lets the key go on so that the usual
    // Backspace still acts on the item.
    add(onSelection, {"KEY + BACK"}, emptyFirstItem,
        [](KeyDispatch &d, Press &) -> Step {
          d.editor_->setIsCurEntityEmpty(true);
          return std::nullopt;
        });
    add(onSelection, {"KEY + BACK"}, emptyFirstParagraph,
        [](KeyDispatch &d, Press &k) -> Step {
          // The paragraph is removed only when other nodes remain, so this row does not leave the
          // document without a node.
          if (k.document().nodeCount() > 1) k.context.operations().deleteNode(k.document().getNodeAt(0)->id());
          d.editor_->askFocus(FocusAsk::title);
          d.editor_->refresh({.what = EditorChange::requests});
          return EI::blocked;
        });
    // With the caret before the block the earlier row has already ended the key, so this is the
    // case behind it. A new line is put in at once, because deleting the sole block would leave
    // nothing to type in.
    add(onSelection, {"KEY + BACK"}, onlyBlock, [](KeyDispatch &d, Press &k) -> Step {
          k.context.operations().deleteSelection();
          k.context.operations().insertNewlineAtFirst(0);
          d.onChange();
          return EI::blocked;
        });
    add(onSelection, {"UP"}, inFirstNode, [](KeyDispatch &d, Press &k) -> Step {
      d.editor_->askFocus(FocusAsk::title);
      // The text gives up its selection along with the focus, so no caret stays behind while the
      // title has the keyboard.
      k.context.composer().clearSelection();
      d.editor_->refresh({.what = EditorChange::requests});
      return EI::blocked;
    });
    add(onSelection, {"DOWN"}, {}, [=](KeyDispatch &d, Press &k) { return leaveCode(d, k, false); });
    // Must come before the general Ctrl+End row, which ends the key in every case. When the
    // document does not end in a code block, leaveCode returns no step and that row takes over.
    add(onSelection, {"Ctrl + KEY + End"}, {}, [=](KeyDispatch &d, Press &k) { return leaveCode(d, k, true); });
    add(onSelection, {"Ctrl + KEY + Home", "Ctrl + KEY + End"}, {}, [](KeyDispatch &, Press &k) -> Step {
      const bool home = k.event.key() == Qt::Key_Home;
      if (const auto to = documentEdge(k.context, home)) k.context.operations().selectRegion(*to, *to);
      return EI::blocked;
    });
    // Shift moves the selection's extent; its base stays.
    add(onSelection, {"Shift + KEY + Home", "Shift + KEY + End"}, {}, [=](KeyDispatch &, Press &k) {
      // On a block textEdge has no value, so select returns no step and the key goes on.
      return select(k, textEdge(k.document(), k.selection->extent, k.event.key() == Qt::Key_Home));
    });
    add(onSelection, {"Ctrl + Shift + KEY + Home", "Ctrl + Shift + KEY + End"}, {}, [=](KeyDispatch &, Press &k) {
      return select(k, documentEdge(k.context, k.event.key() == Qt::Key_Home));
    });
    add(onSelection, {"Shift + KEY + Page Up", "Shift + KEY + Page Down"}, {}, [=](KeyDispatch &d, Press &k) {
      // The height is divided by the scale to get layout pixels: 800 at a scale of 0.5 is a page
      // of 1600. The lower bound of 0.01 keeps a scale of zero from dividing by zero.
      const double page = d.editor_->geometry().contentHeight / std::max(0.01, d.editor_->geometry().scale);
      return select(k, pageStep(k.context, k.selection->extent, page, k.event.key() == Qt::Key_PageUp));
    });
    // Home, End and the tag input act on text nodes only; on a block they go on.
    add(onSelection, {"KEY + Home", "KEY + End"}, onText, [](KeyDispatch &, Press &k) -> Step {
      // On "hello", Home gives offset 0 and End offset 5. The key still goes on afterwards.
      const int offset = k.event.key() == Qt::Key_Home ? 0 : int(plainText(k.node.get()).size());
      k.context.operations().addSelection(k.node->id(), offset, offset);
      return std::nullopt;
    });
    // When a tag was taken the key ends here, so the space that completed it is not typed;
    // otherwise the space goes on as usual.
    add(onSelection, {"KEY + SPACE"}, onText, [](KeyDispatch &d, Press &k) -> Step {
      if (d.tagInput(k.context, *k.selection)) return EI::blocked;
      return std::nullopt;
    });
    add(onSelection, {"Ctrl + V"}, {}, [](KeyDispatch &d, Press &k) -> Step { return d.runCommand(k, true); });
    return t;
  }();
  return table;
}

// The order is fixed: a covered note or a page without an editor view swallows the key first, then
// come the rows for any caret, then the focused table cell, then the rows on a selection and last
// the command table.
ExecutionInstruction KeyDispatch::keyHandler(EditContext &context, const QKeyEvent &event) {
  using EI = ExecutionInstruction;
  if (!editor_ || isCovered()) return EI::blocked;
  if (const NotePageInterface *p = page(); p && !p->hasEditorView()) return EI::blocked;
  Press press{document_keyboard_handler::getHandleKey(event), context, event, panels(), {}, {}};
  if (const Step step = runRows(Stage::always, press)) return *step;
  // Read after the first pass, since a row there may have changed it. Rows of Stage::always
  // therefore find press.selection and press.node empty and must ask the composer themselves.
  press.selection = context.composer().selection();
  if (!press.selection) return EI::blocked;
  press.node = press.document().getNodeById(press.selection->base.nodeId);
  // A table cell holding the focus takes its keys.
  if (const BlockTraits *kind = press.node ? blockTraitsOf(*press.node) : nullptr;
      kind && kind->hasInputs && editor_->requests().isTableInputFocus)
    return EI::continueExecution;
  if (const Step step = runRows(Stage::onSelection, press)) return *step;
  return runCommand(press);
}

// A row's condition is tested when its turn comes, not beforehand, so it sees what earlier rows of
// the same key have changed. No value means that the key was not stopped in this stage.
KeyDispatch::Step KeyDispatch::runRows(Stage stage, Press &press) {
  const QHash<QString, QList<Row>> &table = keyTable();
  const auto rows = table.constFind(press.name);
  if (rows == table.constEnd()) return std::nullopt;
  for (const Row &row : *rows) {
    if (row.stage != stage || (row.when && !row.when(press))) continue;
    if (const Step step = row.run(*this, press)) return step;
  }
  return std::nullopt;
}

ExecutionInstruction KeyDispatch::runCommand(Press &press, bool paste) {
  using EI = ExecutionInstruction;
  const auto it = keyCommandTable.constFind(press.name);
  // A key without a command is not an error; it goes on to the handlers after this one.
  if (it == keyCommandTable.constEnd()) return EI::continueExecution;
  MutableDocument &document = press.document();
  const quint64 revision = document.revision();
  // Has to come before the command: it ends the current undo step, so the next history push opens
  // a new entry instead of merging the pasted text into what was typed before.
  if (paste) editor_->endTextStep();
  EditorKeyEventTarget target{press.context, *editor_, press.event};
  const KeyResult result = (*it)(target);
  // A caret move or a style for the next characters leaves nothing to save.
  const bool textChanged = press.document().revision() != revision;
  switch (result) {
  case KeyResult::handled:
    onChange(textChanged);
    return EI::blocked;
  case KeyResult::skipRemainingHandlers:
    if (paste) {
      // The command left the paste to the page, which gets the selection as it was before the
      // command ran. No change is reported to the autosave at this point.
      if (NotePageInterface *p = page()) p->handlePaste(press.selection);
      return EI::blocked;
    }
    onChange(textChanged);
    // The selection and link panels belong to the text as it was before the command, so they close
    // once it has acted.
    if (press.panels && press.panels->isShowSelect()) press.panels->hideSelect();
    if (press.panels && press.panels->isShowLink()) press.panels->hideLink();
    editor_->refresh({.what = EditorChange::requests});
    return EI::blocked;
  case KeyResult::ignored: break;
  }
  return EI::continueExecution;
}

// The open insert panel closes; the remembered selection comes back and the
// panel's list is reset a moment later.
void KeyDispatch::closeToolPanel(TextPanelState &panels) {
  EditorMachine &e = *editor_;
  panels.setToolPanelOffset(0.0);
  panels.hide();
  // The editor is the timer's context, so the call is dropped if the editor goes first. The
  // composer is held weakly because the note may be closed within the delay. The remembered caret
  // is forgotten in either case, so a later close cannot bring back an old one.
  QTimer::singleShot(panelDelay, &e, [editor = &e, composer = std::weak_ptr<DocumentComposer>(e.note().composer)] {
    if (const auto c = composer.lock(); c && editor->requests().lastSelection) c->setSelection(editor->requests().lastSelection);
    editor->forgetCaret();
  });
}

// Up or Down in the open insert panel: the next item, the list scrolled by a
// row where the panel's kind allows it.
void KeyDispatch::moveInToolPanel(TextPanelState &panels, bool down) {
  const QString &type = panels.toolPanelType();
  // The offset moves by 40 and stays between 0 and 1000: at 960 Down goes to 1000 and then stops,
  // and at 40 Up goes to 0 and then stops.
  if (down && type != QLatin1String("image") && type != QLatin1String("todo") && panels.toolPanelOffset() < 1000) {
    panels.setToolPanelOffset(panels.toolPanelOffset() + 40);
    if (NotePageInterface *p = page()) p->animateToolList(panels.toolPanelOffset());
  } else if (!down && type != QLatin1String("clearTxt") && type != QLatin1String("strikeThrough") &&
             panels.toolPanelOffset() >= 40) {
    panels.setToolPanelOffset(panels.toolPanelOffset() - 40);
    if (NotePageInterface *p = page()) p->animateToolList(panels.toolPanelOffset());
  }
  // Comes last, because the tests above are on the item being left, not on the one arrived at.
  panels.switchItem(down ? 1 : -1);
}

// The insert panel at the caret, its list reset a moment later; nothing
// without a selection or a place for it.
void KeyDispatch::openToolPanel(EditContext &context, TextPanelState &panels) {
  EditorMachine &e = *editor_;
  if (!context.composer().selection()) return;
  const DocumentSelection selection = *context.composer().selection();
  DocumentLayout *layout = e.documentLayout();
  const std::optional<QRectF> rect = layout ? layout->getRectForPosition(selection.base) : std::nullopt;
  if (!rect) return;  // nothing to place a panel at
  // closeToolPanel puts this selection back, so it has to be stored before the panel shows.
  e.rememberCaret(selection);
  panels.show(*rect);
  QTimer::singleShot(panelDelay, &panels, [panels = &panels, editor = &e] {
    panels->setToolPanelOffset(0.0);
    if (NotePageInterface *page = editor->page()) page->animateToolList(0.0);
  });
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
  // For a plain caret the extent equals the base, so just the tag goes; on a block the extent has
  // no text offset and the base's is used.
  const int extent = selection.extent.nodePosition.isText() ? selection.extent.nodePosition.offset()
                                                            : selection.base.nodePosition.offset();
  context.operations().addSelection(node->id(), int(m.capturedStart(0)), extent);
  context.operations().deleteSelection();
  if (store_) store_->tagNote(editor_->note().entity, tag);
  return true;
}

// Works as a switch: with the emoji panel open it is hidden, otherwise it is placed at the base of
// the selection. The caret is remembered in both cases. Without a page, a selection or a laid-out
// caret nothing happens.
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

// ---- the page ------------------------------------------------------------------

std::function<void()> KeyDispatch::focusSearch() const {
  // Empty when there is no page now. The returned function may be called later, so it holds the
  // editor through a QPointer and asks for the page again at that time.
  if (!page()) return {};
  return [editor = QPointer<EditorMachine>(editor_)] {
    if (NotePageInterface *page = editor ? editor->page() : nullptr) page->focusSearch();
  };
}

// Listens without taking the key: the result is ignored on every path, so other handlers still see
// it. Repeats of a held key are skipped, so holding Ctrl+Z undoes one diagram step here.
KeyResult KeyDispatch::allHandleKeyWrapper(const QKeyEvent &event) {
  if (!editor_ || event.isAutoRepeat()) return KeyResult::ignored;
  EditorMachine &e = *editor_;
  const QString label = labelOf(event);
  const Qt::KeyboardModifiers m = event.modifiers();
  DrawingController *drawing = e.note().drawingController.get();
  const bool isE = label == QLatin1String("E");

  if (event.type() == QEvent::KeyPress) {
    // Qt reports Shift+Tab as Key_Backtab, so that key counts as Shift being held.
    const bool ctrl = m & Qt::ControlModifier, shift = (m & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab;
    const bool z = label == QLatin1String("Z");
    if (e.layers().mode == EditorLayer::paint && drawing) {
      // E switches to the eraser while it is held. The pen is stored before the type changes,
      // since the release restores it; with the eraser already chosen nothing is stored, so the
      // eraser cannot replace the remembered pen.
      if (isE && drawing->paintType() != PaintType::eraser) {
        drawing->setLastPen();
        drawing->setPaintType(PaintType::eraser);
        drawing->setThickness(30.0);
        e.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
      } else if (ctrl && shift && z) drawing->redo();
      else if (ctrl && z) drawing->undo();
    } else if (e.layers().mode == EditorLayer::mind) {
      // Redo is tested first, because Ctrl+Shift+Z also meets the plain Ctrl+Z test. The paint and
      // flow branches keep the same order.
      if (ctrl && shift && z) e.historyRedo(EditorLayer::mind);
      else if (ctrl && z) e.historyUndo(EditorLayer::mind);
    } else if (e.layers().mode == EditorLayer::flow) {
      if (ctrl && shift && z) e.historyRedo(EditorLayer::flow);
      else if (ctrl && z) e.historyUndo(EditorLayer::flow);
      if (FlowPolicySet *flow = e.flowPolicySet(); flow && flow->isInitialized()) flow->handleKeyDown(label, ctrl);
      if (NotePageInterface *p = page(); ctrl && p) p->flowCtrl();
    }
    // Outside the layer branches, so Ctrl+F switches the outline and search bar in every mode.
    if (ctrl && label == QLatin1String("F")) outline::openOutlineView(e, !e.requests().isSearchBarShow, focusSearch());
    if (ctrl && label == QLatin1String("Q") && store_) NoteServices::of(*store_).settings().switchBar();
    if (ctrl && label == QLatin1String("Tab") && store_) NoteServices::of(*store_).settings().switchMenu();
  } else if (event.type() == QEvent::KeyRelease) {
    // The state after the release: a released modifier key is no longer held.
    const bool shift = (m & Qt::ShiftModifier) && event.key() != Qt::Key_Shift;
    const bool ctrl = (m & Qt::ControlModifier) && event.key() != Qt::Key_Control;
    if (!shift) {
      if (e.layers().mode == EditorLayer::paint && drawing && isE && drawing->paintType() == PaintType::eraser &&
          drawing->restoreLastPen())
        e.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
    }
    // Not tied to the flow mode as the key press is, so a key that went down in the flowchart is
    // still released after the mode has changed.
    if (FlowPolicySet *flow = e.flowPolicySet(); flow && flow->isInitialized()) flow->handleKeyUp(ctrl);
  }
  return KeyResult::ignored;
}

// Handled means that the title must not act on the key itself. While an input method is composing,
// Enter confirms the composition, so such keys are left alone.
KeyResult KeyDispatch::titleHandleKey(const QKeyEvent &event, bool composing) {
  if (isCovered()) return KeyResult::handled;
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat() || composing) return KeyResult::ignored;
  const int key = event.key();
  // Ctrl+Tab is left out because allHandleKeyWrapper uses it to switch the menu.
  const bool toText = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down ||
                      ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(event.modifiers() & Qt::ControlModifier));
  if (!toText) return KeyResult::ignored;
  if (NotePageInterface *p = page()) p->editorFocus();
  return KeyResult::handled;
}
