// The view state of one diagram layer: a change notifier the canvas view
// listens to. Position and scale never change here (the note page pans and
// zooms the layer from outside).
#pragma once
#include "base/notifier.h"

#include <QPointF>
#include <QRgb>
#include <QString>

class CanvasState : public Notifier {
public:
  CanvasState();

  QPointF position;        // (0, 0)
  double scale = 1.0;      // always 1.0
  QPointF startPosition;   // rubber band corners; (0, 0) = none
  QPointF endPosition;
  QRgb color = 0xFFFFFFFF;
  quint64 canvasKey;       // identity of the canvas's paint layer, unique per state
  bool isCtrlPress = false;
  QString editorType;      // "FlowChart" or "MindMap"; "" until the controller sets it
  bool isInitialized = false;
};
