#include "editor/note_read.h"

#include "drawing_board/drawing_controller.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "rich_editor/serialization/markdown_serialization.h"

namespace note_read {

QString textToOpen(const QString &content) {
  QString text = content;
  if (text.contains(kPlaceholderMarker)) text.remove(kPlaceholderMarker);
  // The line feeds at the very end: the closing blank line of a save is no paragraph of its
  // own (so a note saved again is the text it was); a longer run stands for one empty paragraph.
  // A note of line feeds alone keeps two, the empty note's paragraphs.
  qsizetype breaks = 0;
  while (breaks < text.size() && text.at(text.size() - 1 - breaks) == u'\n') ++breaks;
  if (breaks >= 4 || (breaks == 3 && breaks == text.size())) text.chop(breaks - 2);
  else if (breaks >= 2 && breaks < text.size()) text.chop(breaks);
  return text;
}

namespace {
LayerRead readLayer(EditorLayer kind, const QByteArray &text) {
  LayerRead out;
  out.source = text;
  if (text.isEmpty()) return out;
  try {
    out.data = CanvasModel::key(diagram_layers::read(kind, text));
    CanvasModel::place(*out.data);
  } catch (const DiagramFormatError &e) {
    out.error = e;
  }
  return out;
}

// Throws what reading throws (out of memory, say).
ReadLayers readLayers(const LayerTexts &texts) {
  ReadLayers out;
  if (texts.content) {
    out.text.source = *texts.content;
    out.text.document = markdown::deserializeMarkdownToDocument(textToOpen(*texts.content));
  }
  // A long stroke list is read once the page shows (loadRenderHistory).
  if (!DrawingController::isLongList(texts.paint)) out.strokes = DrawingController::readRecords(texts.paint, true);
  out.flow = readLayer(EditorLayer::flow, texts.flow);
  out.mind = readLayer(EditorLayer::mind, texts.mind);
  return out;
}
}  // namespace

NoteRead read(const FolderSnapshot &files, const QString &id) {
  NoteRead out;
  try {
    out.file = files.read(id);
    if (!out.file.entity) return out;
    out.layers = readLayers(LayerTexts::of(*out.file.entity));
  } catch (const std::exception &) {
    // Out of memory, say: nothing read ahead; opening reads the note itself.
    return NoteRead();
  }
  return out;
}

ReadLayers read(const LayerTexts &texts) {
  try {
    return readLayers(texts);
  } catch (const std::exception &) {
    return ReadLayers();
  }
}

}  // namespace note_read

LayerTexts LayerTexts::of(const Entity &note) {
  return {.content = note.content, .paint = note.paint, .flow = note.flowChartContent, .mind = note.mindMapContent};
}
