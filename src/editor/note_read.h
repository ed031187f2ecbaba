// Reading a note off the UI thread, so that opening a large note keeps the
// window responsive: its file, then its text read into a document and its
// drawing and diagram layers decoded
// (a long stroke list is left to the drawing layer, which reads it after the
// page shows).
// read() touches neither the store nor the page. The store takes the file
// (NoteMachine::offerNoteFile) and the page the layers (EditorMachine::reInit),
// each only while it still matches what they hold.
#pragma once
#include "dataMachine/machine.h"
#include "diagram_editor/canvas_context/canvas_model.h"
#include "drawing_board/stroke_record.h"
#include "rich_editor/core/document.h"

#include <QString>
#include <optional>

// One diagram layer's stored text and what it decoded to, keyed for the
// layer's model.
struct LayerRead {
  QByteArray source;
  std::optional<CanvasModel::Keyed> data;  // none: the text is not a diagram
  std::optional<DiagramFormatError> error;  // why, then
};

// The text layer's stored text and the document it reads as.
struct TextRead {
  QString source;
  MutableDocumentPtr document;
};

struct ReadLayers {
  StrokeRecords strokes;
  LayerRead flow, mind;
  TextRead text;
};

struct NoteRead {
  NoteFileRead file;
  ReadLayers layers;
};

// What a loaded note's layers are stored as, copied on the UI thread (the
// texts are shared, not duplicated) so a worker can read them.
struct LayerTexts {
  std::optional<QString> content;
  QStringList paint;
  QByteArray flow, mind;
  static LayerTexts of(const Entity &note);
};

namespace note_read {
// What an insert leaves in the stored text where its picture is being placed.
inline const QString kPlaceholderMarker = QStringLiteral("![placeholder::::l]()");
// The stored text as the text layer reads it: no placeholder marker, and no
// closing blank line (a save closes every block with one); a longer run of
// line feeds at its end, or one of line feeds alone, leaves two.
QString textToOpen(const QString &content);
// files: what the store holds of its data folder, taken on the UI thread
// (DataFolderFiles::snapshot). Never throws.
NoteRead read(const FolderSnapshot &files, const QString &id);
// The layers of a note already in memory, as read() gives them. Never throws.
ReadLayers read(const LayerTexts &texts);
}  // namespace note_read
