/*
 * Decides the stacking of a page's layers for each editing mode, and sorts note versions into
 * classes that set an offset for old notes with strokes.
 */
#include "note_page/layer_order.h"

namespace note_page {

// Bottom to top: the mode's own layer comes last.
QList<PageLayer> layerStack(EditorLayer mode, bool mindPresent) {
  using L = PageLayer;
  if (mode == EditorLayer::paint) {
    QList<L> s{L::tiles, L::textBoard, L::flow};
    if (mindPresent) s << L::mind;
    return s << L::paintBg << L::paintBoard;
  }
  if (mode == EditorLayer::flow) {
    QList<L> s{L::tiles, L::textBoard};
    if (mindPresent) s << L::mind;
    return s << L::paintBg << L::paintBoard << L::flow;
  }
  // Here the mind layer is listed even when mindPresent is false.
  if (mode == EditorLayer::mind) return {L::tiles, L::textBoard, L::flow, L::paintBg, L::paintBoard, L::mind};
  QList<L> s{L::tiles, L::flow};
  if (mindPresent) s << L::mind;
  return s << L::paintBg << L::paintBoard << L::textBoard;
}

PageLayer topLayer(EditorLayer mode) { return layerStack(mode, true).last(); }

VersionClass versionClass(const QString &version) {
  if (version.isEmpty()) return {true, true};
  QString digits = version;
  digits.remove(u'.');
  bool ok = false;
  // Without its dots "2.1.1" reads as 211, below 212 and so old; text that is not a number gets
  // the default class.
  const qlonglong v = digits.toLongLong(&ok);
  if (!ok || digits.isEmpty()) return {};
  return {v < 212, v >= 212 && v < 270};
}

int oldNoteOffset(const QString &version, bool hasStrokes) {
  return versionClass(version).old && hasStrokes ? 26 : 0;
}

}  // namespace note_page
