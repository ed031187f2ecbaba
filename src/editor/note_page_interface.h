// NotePageInterface: what the key dispatch and the text autosave ask of the
// note page that shows the open note. NotePage implements it; the controller
// hands out the attached page as this interface (EditorMachine::page()).
// The top bar's commands are calls on it too. Without a page (tools, tests of
// the controller alone) a command does nothing.
#pragma once
#include "rich_editor/core/document_selection.h"

#include <QString>
#include <optional>

class TextPanelState;

class NotePageInterface {
public:
  virtual ~NotePageInterface() = default;

  // The text layer's view is built.
  virtual bool hasEditorView() const = 0;
  // The panels over the text layer (the page's own model).
  virtual TextPanelState *panelState() = 0;
  // The AI panel is open, and opening or closing it.
  virtual bool isAiOpen() const = 0;
  virtual void openAi(bool open) = 0;
  // A tool of the insert panel was chosen; the insert shortcuts.
  virtual void handleTool(const QString &type) = 0;
  virtual void insertImg() = 0;
  virtual void insertFile() = 0;
  virtual void insertTable() = 0;
  // The insert panel's list moves to this offset.
  virtual void animateToolList(double offset) = 0;
  virtual void showLinkDialog() = 0;
  virtual void showTagDialog() = 0;
  // A paste at the selection the key found.
  virtual void handlePaste(const std::optional<DocumentSelection> &selection) = 0;
  // The emoji panel is for the title (true) or the text.
  virtual void setTitleEmoji(bool forTitle) = 0;
  // The title hands the focus to the text.
  virtual void editorFocus() = 0;
  // The outline bar's search field takes the focus.
  virtual void focusSearch() = 0;
  // Ctrl went down on the flowchart layer.
  virtual void flowCtrl() = 0;
  // The text board's laid-out height; none before it is laid out.
  virtual std::optional<int> boardHeight() const = 0;

  // Commands of the top bar. Each runs after the page's next frame (the bar
  // may switch the layer right after the call), while the page is shown on
  // the home or note route; the recording and the AI box only with the text
  // layer on top.
  // A recording block at the top of the text.
  virtual void insertRecord() = 0;
  // The AI question box opens (without a signed-in user, a warning).
  virtual void askAi() = 0;
  // The note information dialog.
  virtual void showInfo() = 0;
  // The picture dialog: of the text alone, or of the whole canvas.
  virtual void exportPicture(bool textOnly) = 0;
  // The print flow, or the export-file dialog.
  virtual void exportFile(bool print) = 0;
  // The outline column opens, or closes when it is open.
  virtual void toggleOutline() = 0;
};
