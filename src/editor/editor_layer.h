// The layer on top of the note page. A note file stores it as its mode text
// ("TEXT", "PAINT", "FLOW", "MIND"); these two functions are the only
// conversion between the two.
#pragma once
#include <QString>

enum class EditorLayer { text, paint, flow, mind };

// "TEXT", "PAINT", "FLOW" or "MIND".
QString layerName(EditorLayer layer);
// The layer a stored mode names; any other text opens the text layer.
EditorLayer layerFromName(const QString &name);
// Flowchart or mind map: a layer stored as one diagram text.
inline bool isDiagramLayer(EditorLayer layer) { return layer == EditorLayer::flow || layer == EditorLayer::mind; }
