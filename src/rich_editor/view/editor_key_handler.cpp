#include "rich_editor/view/editor_key_handler.h"

#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/infrastructure/logging.h"

#include <QHash>


namespace {
using namespace document_keyboard_actions;
using Handler = DocumentKeyAction;

// Clears the attributions of an expanded selection before a toggle.
Handler styled(ExecutionInstruction (*toggle)(EditContext &)) {
  return [toggle](EditContext &c, const QKeyEvent &) {
    if (c.composer().selection() && !c.composer().selection()->isCollapsed())
      c.operations().clearAttributionsFromSelection();
    return toggle(c);
  };
}

ExecutionInstruction codeOrCodeBlock(EditContext &c, const QKeyEvent &) {
  const auto &selection = c.composer().selection();
  if (selection && selection->isCollapsed()) {
    auto node = std::dynamic_pointer_cast<TextNode>(c.editor().document().getNodeById(selection->extent.nodeId));
    if (!node) return ExecutionInstruction::haltExecution;
    c.operations().convertToListItem(ListItemType::code, AttributedText::create(node->text()->text()), 0);
    return ExecutionInstruction::haltExecution;
  }
  return styled(&cmdBToToggleCode)(c, QKeyEvent(QEvent::KeyPress, 0, {}));
}

ExecutionInstruction clearOrPlain(EditContext &c, const QKeyEvent &) {
  const auto &selection = c.composer().selection();
  if (selection && selection->isCollapsed()) {
    auto node = c.editor().document().getNodeById(selection->extent.nodeId);
    if (dynamic_cast<ListItemNode *>(node.get())) c.operations().convertToParagraph();
    else if (auto *p = dynamic_cast<ParagraphNode *>(node.get()); p && p->blockType()) c.operations().convertToParagraph();
    c.operations().clearComposerAttributions();
    return ExecutionInstruction::haltExecution;
  }
  return cmdBToClearAttributions(c);
}

Handler header(int level) {
  return [level](EditContext &c, const QKeyEvent &) {
    const auto &selection = c.composer().selection();
    auto node = std::dynamic_pointer_cast<TextNode>(c.editor().document().getNodeById(selection->extent.nodeId));
    if (!node) return ExecutionInstruction::haltExecution;
    return convertToHeader(c, level, *node, node->text()->text());
  };
}

ExecutionInstruction deletion(EditContext &c, const QKeyEvent &e) {
  paragraph::backspaceToClearParagraphBlockType(c, e);
  return e.key() == Qt::Key_Backspace ? backspaceToRemoveUpstreamContent(c, e) : backspaceToRemoveDownstreamContent(c, e);
}

}  // namespace

const QHash<QString, DocumentKeyAction> &document_keyboard_handler::standInKeyMap() {
  static const QHash<QString, Handler> map = [] {
    QHash<QString, Handler> m;
    for (const char *arrow : {"LEFT", "RIGHT", "UP", "DOWN"})
      for (const char *prefix : {"", "Ctrl + ", "Shift + ", "Ctrl + Shift + ", "ALT + ", "Shift + ALT + "})
        m.insert(QLatin1String(prefix) + QLatin1String(arrow), &moveUpDownLeftAndRightWithArrowKeys);
    m.insert(QStringLiteral("KEY + BACK"), &deletion);
    m.insert(QStringLiteral("KEY + DEL"), &deletion);
    m.insert(QStringLiteral("Ctrl + A"), [](EditContext &c, const QKeyEvent &) { return selectAllWhenCmdAIsPressed(c); });
    m.insert(QStringLiteral("Ctrl + C"), [](EditContext &c, const QKeyEvent &) { return copyWhenCmdCIsPressed(c); });
    m.insert(QStringLiteral("Ctrl + X"), [](EditContext &c, const QKeyEvent &) { return cutWhenCmdXIsPressed(c); });
    m.insert(QStringLiteral("Ctrl + V"), [](EditContext &c, const QKeyEvent &) { return pasteWhenCmdVIsPressed(c); });
    m.insert(QStringLiteral("Ctrl + B"), styled(&cmdBToToggleBold));
    m.insert(QStringLiteral("Ctrl + I"), styled(&cmdIToToggleItalics));
    m.insert(QStringLiteral("Ctrl + U"), styled(&cmdIToToggleUnderLine));
    m.insert(QStringLiteral("Ctrl + O"), styled(&cmdIToToggleStrikeThrough));
    m.insert(QStringLiteral("Ctrl + E"), styled(&cmdBToToggleLabel));
    m.insert(QStringLiteral("Ctrl + W"), styled(&cmdBToToggleTT));
    m.insert(QStringLiteral("Ctrl + P"), &codeOrCodeBlock);
    m.insert(QStringLiteral("Ctrl + Shift + C"), &codeOrCodeBlock);
    m.insert(QStringLiteral("Ctrl + R"), &clearOrPlain);
    for (int level = 1; level <= 6; ++level) m.insert(QStringLiteral("Ctrl + %1").arg(level), header(level));
    // Block handling the editor needs to be usable on its own.
    m.insert(QStringLiteral("ENTER"), [](EditContext &c, const QKeyEvent &) {
      return c.operations().insertBlockLevelNewline() ? ExecutionInstruction::haltExecution
                                                      : ExecutionInstruction::continueExecution;
    });
    m.insert(QStringLiteral("Tab"), [](EditContext &c, const QKeyEvent &) {
      c.operations().indentListItem();
      return ExecutionInstruction::haltExecution;
    });
    m.insert(QStringLiteral("Shift + Tab"), [](EditContext &c, const QKeyEvent &) {
      c.operations().unindentListItem();
      return ExecutionInstruction::haltExecution;
    });
    return m;
  }();
  return map;
}

ExecutionInstruction editorKeyHandler(EditContext &context, const QKeyEvent &event) {
  const QString name = document_keyboard_handler::getHandleKey(event);
  if (!context.composer().selection()) return ExecutionInstruction::blocked;
  const auto &bindings = document_keyboard_handler::standInKeyMap();
  const auto it = bindings.find(name);
  if (it == bindings.end()) return ExecutionInstruction::continueExecution;
  const ExecutionInstruction result = (*it)(context, event);
  return result == ExecutionInstruction::continueExecution ? ExecutionInstruction::continueExecution
                                                           : ExecutionInstruction::blocked;
}
