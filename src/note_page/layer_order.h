// Which layers of the note page stand in which order, and where the canvas
// layers sit, for the layer on top. Pure functions over plain values, so the
// page and its tests share one answer.
#pragma once
#include "editor/editor_layer.h"

#include <QList>
#include <QString>

namespace note_page {

// The entries of the canvas stack that are real layers (the tips and hints
// of the canvas layers are drawn by their own panels).
enum class PageLayer { tiles, flow, mind, paintBg, paintBoard, textBoard };

// Bottom to top for the layer on top. The flowchart is always there; the
// mind map only when present or on top.
QList<PageLayer> layerStack(EditorLayer mode, bool mindPresent);
// The entry that takes pointers and focus: the last of the stack.
PageLayer topLayer(EditorLayer mode);

// Version classes of a note: the version without its dots, read as a whole
// number v. Old: "" or v < 212; middle: "" or 212 <= v < 270. A version that
// does not read as a number is neither.
struct VersionClass {
  bool old = false;
  bool middle = false;
};
VersionClass versionClass(const QString &version);

// How much lower the tiles, diagram and drawing layers sit: 26 for an old
// note with strokes, else 0.
int oldNoteOffset(const QString &version, bool hasStrokes);

// Qt's largest widget side; no layer widget is made larger.
constexpr int kMaxLayerSide = 16777215;

}  // namespace note_page
