// Dragging a palette entry onto the flowchart canvas. PaletteMimeData is what
// a drag from the palette carries: the entry itself and, as a private MIME
// type, its type text (a drop made elsewhere in code may carry the text
// alone), with the pointer's offset over the feedback's top-left corner.
//
// PaletteDropTarget makes a canvas take such drags: it accepts them (as a
// copy) anywhere over the canvas, and a drop adds the shape where the drag
// feedback's top-left corner lies. Anything else (files, text, pictures) is
// left to the widgets beneath. The canvas may sit in a zoomed graphics proxy
// while the feedback is drawn unzoomed: the feedback's offset from the
// pointer, in window pixels, is mapped into canvas coordinates through it.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"

#include <QMimeData>
#include <QPointF>
#include <QPointer>
#include <memory>

class DiagramEditorCanvas;
class FlowPolicySet;

class PaletteMimeData : public QMimeData {
  Q_OBJECT
public:
  static QString mimeType();
  // The type text alone.
  static QByteArray encode(const QString &type) { return type.toUtf8(); }

  PaletteMimeData(std::shared_ptr<const ComponentData> entry, QPointF hotSpot);
  const std::shared_ptr<const ComponentData> &entry() const { return entry_; }
  QPointF hotSpot() const { return hotSpot_; }

private:
  std::shared_ptr<const ComponentData> entry_;
  QPointF hotSpot_;
};

class PaletteDropTarget : public QObject {
  Q_OBJECT
public:
  // Watches `canvas` (and lives as its child); drops go to `policy`.
  PaletteDropTarget(FlowPolicySet &policy, DiagramEditorCanvas &canvas);

  // A vector of window pixels as a vector of `widget`'s coordinates, through
  // the graphics proxies it sits in.
  static QPointF windowToLocalVector(const QWidget &widget, QPointF vector);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QPointer<FlowPolicySet> policy_;
  DiagramEditorCanvas &canvas_;
};
