// A store with two notes, the controller holding the first, the autosave and
// the key dispatch over them, with short timers; helpers to build documents.
#pragma once
#include "dataMachine/machine.h"
#include "dataMachine/note_services.h"
#include "editor/key_dispatch.h"
#include "editor/note_page_interface.h"
#include "editor/text_autosave.h"
#include "editor/text_commands.h"
#include "editor/text_panel_state.h"
#include "editor_fixture.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/default_editor/table_node.h"
#include "rich_editor/serialization/markdown_serialization.h"

// A note page as the key dispatch and the autosave see it: it records what
// they ask. Attached with attachPage().
class FakePage : public QObject, public NotePageInterface {
public:
  bool hasEditorView() const override { return true; }
  TextPanelState *panelState() override { return &panels; }
  bool isAiOpen() const override { return false; }
  // The recording overrides append to a list or count up, so a test can check how often and in
  // which order they were asked; the overrides with empty bodies leave no trace.
  void openAi(bool open) override { aiOpened << open; }
  void handleTool(const QString &type) override { tools << type; }
  void insertImg() override {}
  void insertFile() override {}
  void insertTable() override {}
  void animateToolList(double offset) override { animated << offset; }
  void showLinkDialog() override {}
  void showTagDialog() override {}
  void handlePaste(const std::optional<DocumentSelection> &) override {}
  void setTitleEmoji(bool) override {}
  void editorFocus() override { ++focused; }
  void focusSearch() override {}
  void flowCtrl() override {}
  // Stays empty until a test sets `height`, so the default page answers that it has no board
  // height.
  std::optional<int> boardHeight() const override { return height; }
  void insertRecord() override {}
  void askAi() override {}
  void showInfo() override {}
  void exportPicture(bool) override {}
  void exportFile(bool) override {}
  void toggleOutline() override {}

  // Not owned, and null until attachPage() fills it.
  EditorMachine *editor = nullptr;
  TextPanelState panels;
  QList<bool> aiOpened;
  QStringList tools;
  QList<double> animated;
  int focused = 0;
  std::optional<int> height;
};

class PageTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Both settings are shared by the whole process, so they are in place before the autosave and
    // the dispatch are built, and TearDown() puts them back.
    TextAutosave::delays() = {.save = 20, .heightCheck = 10};
    KeyDispatch::panelDelay = 10;
    // Written before load(), which has to find the notes on disk.
    writeJson("db.json", index({note(QStringLiteral("n1"), QStringLiteral("one"), 0, QString(), "a\n\nb"),
                                note(QStringLiteral("n2"), QStringLiteral("two"), 0, QString(), "x")}));
    machine = load();
    em->setStore(machine.get());
    // A fatal failure here leaves SetUp() early; the test body is then skipped but TearDown()
    // still runs, with `keys` and `autosave` null.
    ASSERT_TRUE(machine->state().currentEntity);
    first = machine->state().currentEntity;
    em->setIsInit(true);
    em->reInit(first);
    // Built before the dispatch, which takes a plain pointer to it.
    autosave = std::make_unique<TextAutosave>(machine.get(), em.get());
    keys = std::make_unique<KeyDispatch>(em.get(), machine.get(), autosave.get());
  }
  void TearDown() override {
    // The reverse of the building order, so the dispatch never outlives the autosave it points to.
    keys.reset();
    autosave.reset();
    TextAutosave::delays() = {};
    KeyDispatch::panelDelay = 100;
    EditorTest::TearDown();
  }

  static DocumentNodePtr para(const QString &id, const QString &text, const QVariantMap &meta = {}) {
    return ParagraphNode::create(id, AttributedText::create(text), meta);
  }
  // The explicit template argument makes the variant hold an Attribution whatever the type of
  // `level`; a variant is read back by its exact type.
  static DocumentNodePtr header(const QString &id, const QString &text, const NamedAttribution &level) {
    return para(id, text, {{ParagraphNode::blockTypeKey, QVariant::fromValue<Attribution>(level)}});
  }
  // Puts a document of these nodes into the controller's text layer.
  void useDocument(QList<DocumentNodePtr> nodes) {
    // Keeps the current entity and swaps the document only. doc() and caret() look the editor up
    // on each call, so they follow the swap.
    em->reInitEditor(em->note().entity, std::make_shared<MutableDocument>(std::move(nodes)));
  }
  // The fake page as the controller's attached page.
  FakePage &attachPage() {
    fakePage.editor = em.get();
    em->setPageObject(&fakePage);
    return fakePage;
  }
  void caret(const QString &nodeId, int offset) {
    // Base and extent are the same point, so nothing is marked; the offset counts inside the
    // node's own text.
    em->note().composer->setSelection(DocumentSelection::collapsed({nodeId, TextNodePosition(offset)}));
  }
  void caretOnBlock(const QString &nodeId) {
    em->note().composer->setSelection(DocumentSelection::collapsed({nodeId, BinaryNodePosition()}));
  }
  MutableDocument &doc() { return em->note().documentEditor->document(); }
  // A node that holds no text gives "<block>", which an assertion can tell from an empty
  // paragraph.
  QString text(int index) {
    auto *t = dynamic_cast<TextNode *>(doc().getNodeAt(index).get());
    return t ? t->text()->text() : QStringLiteral("<block>");
  }
  // A note stored without a content key reads as empty, the same as one whose content is empty.
  QString storedContent(const QString &id) { return QString::fromStdString(stored(id).value("content", "")); }

  // Declared before the autosave and the dispatch, so it is destroyed after both, which hold plain
  // pointers to it.
  NoteServices::Owned machine;
  ConstEntityPtr first;
  std::unique_ptr<TextAutosave> autosave;
  std::unique_ptr<KeyDispatch> keys;
  FakePage fakePage;
};
