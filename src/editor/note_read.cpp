#include "editor/note_read.h"

#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "rich_editor/serialization/markdown_serialization.h"

namespace note_read {
namespace {
LayerRead readLayer(EditorLayer kind, const QString &text) {
  LayerRead out;
  out.source = text;
  if (text.isEmpty()) return out;
  try {
    out.data = CanvasModel::key(diagram_layers::read(kind, text));
  } catch (const DiagramFormatError &e) {
    out.error = e;
  }
  return out;
}
}  // namespace

NoteRead read(const QString &id, const QString &location) {
  NoteRead out;
  try {
    out.file = NoteMachine::readNoteFileAt(id, location);
    if (!out.file.entity) return out;
    const Entity &e = *out.file.entity;
    if (e.content) {
      out.layers.text.source = *e.content;
      out.layers.text.document = markdown::deserializeMarkdownToDocument(EditorMachine::textToOpen(*e.content));
    }
    // A long stroke list is read once the page shows (loadRenderHistory).
    if (!DrawingController::isLongList(e.paint)) out.layers.strokes = DrawingController::readRecords(e.paint, true);
    out.layers.flow = readLayer(EditorLayer::flow, e.flowChartContent);
    out.layers.mind = readLayer(EditorLayer::mind, e.mindMapContent);
  } catch (const std::exception &) {
    // Out of memory, say: nothing read ahead; opening reads the note itself.
    return NoteRead();
  }
  return out;
}

}  // namespace note_read
