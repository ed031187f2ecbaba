/*
 * Turns button presses into writes to the drawing's configuration, calls on the open note's
 * layers, or a new view scale. Tool changes write the configuration first and only then tell the
 * page controller, through refresh(), pickPen() or pickWeight(), so it finds the new values in
 * place. Undo, redo and clear pick their target by the layer mode: paint goes to the note's
 * drawing controller, the diagram layers to the page controller.
 */
#include "editor/drawing_tools.h"

#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "utils/color_convert.h"

#include <cmath>

namespace drawing_tools {

const QList<Pen> &pens() {
  // Built once, so the returned reference stays valid between calls. The fromRgba() values carry
  // alpha in the top byte: 0x99EAFF00 has alpha 153 of 255.
  static const QList<Pen> list{
      {QStringLiteral("书写"), PaintType::smoothLine, 1.6, std::nullopt},
      {QStringLiteral("绘画"), PaintType::simpleLine, 1.6, std::nullopt},
      {QStringLiteral("荧光"), PaintType::lightPen, 12.0, QColor::fromRgba(0x99EAFF00)},
      {QStringLiteral("虚线"), PaintType::selectPen, 2.0, QColor::fromRgba(0x823F6BFA)},
  };
  return list;
}

const QList<Shape> &shapes() {
  static const QList<Shape> list{
      {QStringLiteral("直线"), PaintType::straightLine}, {QStringLiteral("正方形"), PaintType::square},
      {QStringLiteral("矩形"), PaintType::rectangle},    {QStringLiteral("圆形"), PaintType::circle},
      {QStringLiteral("椭圆"), PaintType::ellipse},
  };
  return list;
}

void choosePen(EditorMachine &em, DrawingController &drawing, const Pen &pen, const QColor &surface) {
  DrawConfig &config = *drawing.drawConfig();
  if (config.paintType() == PaintType::eraser)
    config.set({.paintType = pen.type, .thickness = pen.thickness});
  else
    config.set({.paintType = pen.type, .color = pen.color.value_or(surface), .thickness = pen.thickness});
  em.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
}

void chooseEraser(EditorMachine &em, DrawingController &drawing, bool once) {
  // This has to come before set(), which puts the eraser in the configuration; afterwards the pen
  // to bring back would already be overwritten.
  if (once) drawing.setLastPen();
  drawing.drawConfig()->set({.paintType = PaintType::eraser, .thickness = 30.0});
  em.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
}

void chooseShape(EditorMachine &em, DrawingController &drawing, PaintType shape) {
  // No colour is passed, so the shape draws in the one already configured.
  drawing.drawConfig()->set({.paintType = shape, .thickness = 4.0});
  em.pickPen();
}

void chooseWidth(EditorMachine &em, DrawingController &drawing, double value) {
  // The fraction is dropped, not rounded: 7.9 gives 7. A NaN or infinite value leaves the
  // thickness alone, yet pickWeight() below still runs.
  if (std::isfinite(value)) drawing.drawConfig()->set({.thickness = std::trunc(value)});
  em.pickWeight();
}

QColor dialogStart(const DrawingController &drawing) {
  const DrawConfig &config = *drawing.drawConfig();
  return config.chosenColor().value_or(config.normalColor());
}

bool applyColor(EditorMachine &em, DrawingController &drawing, const std::optional<QColor> &picked,
                const QColor &current) {
  // The comparison includes alpha, so the same red at another opacity counts as a new colour.
  if (!picked || picked->rgba() == current.rgba()) return false;
  QColor c = *picked;
  const PaintType tool = drawing.paintType();
  if (tool == PaintType::selectPen || tool == PaintType::lightPen)
    c = color_convert::convertToRGBO(color_convert::printedForm(c), 0.5);
  else
    drawing.setLastColor(c);
  // By now c is the translucent version for the highlighter and dashed pen, and the colour exactly
  // as picked for the other tools.
  drawing.setColor(c);
  em.refresh({.isDrawToolChange = true, .what = EditorChange::layer});
  return true;
}

// The step is 0.5 from 1 upward and 0.2 below it: 0.8 gives 1.0, then 1.5. Rounding to tenths
// keeps binary fractions from piling up over repeated clicks.
double zoomInStep(double s) { return std::round((s >= 1 ? s + 0.5 : s + 0.2) * 10) / 10; }
// The comparison is strict here, so exactly 1 steps down to 0.8 and not to 0.5, which mirrors the
// way up.
double zoomOutStep(double s) { return std::round((s > 1 ? s - 0.5 : s - 0.2) * 10) / 10; }

void zoomIn(EditorMachine &em) {
  // The step starts from the scale in force, and setScale() comes before the refresh so that the
  // refresh announces the new geometry.
  em.setScale(zoomInStep(em.geometry().scale));
  em.refresh({.what = EditorChange::geometry});
}

void zoomOut(EditorMachine &em) {
  em.setScale(zoomOutStep(em.geometry().scale));
  em.refresh({.what = EditorChange::geometry});
}

void undo(EditorMachine &em) {
  switch (em.layers().mode) {
  case EditorLayer::paint:
    // A note may have no drawing controller; undo on the paint layer then does nothing.
    if (em.note().drawingController) em.note().drawingController->undo();
    break;
  case EditorLayer::flow: em.historyUndo(EditorLayer::flow); break;
  case EditorLayer::mind: em.historyUndo(EditorLayer::mind); break;
  case EditorLayer::text: em.historyUndo(EditorLayer::text); break;
  }
}

void redo(EditorMachine &em) {
  switch (em.layers().mode) {
  case EditorLayer::paint:
    if (em.note().drawingController) em.note().drawingController->redo();
    break;
  case EditorLayer::flow: em.historyRedo(EditorLayer::flow); break;
  case EditorLayer::mind: em.historyRedo(EditorLayer::mind); break;
  case EditorLayer::text: em.historyRedo(EditorLayer::text); break;
  }
}

QString clearTip(EditorLayer layer) {
  switch (layer) {
  case EditorLayer::paint: return QStringLiteral("清空画布");
  case EditorLayer::flow: return QStringLiteral("清空流程图");
  case EditorLayer::mind: return QStringLiteral("清空思维导图");
  case EditorLayer::text: break;
  }
  return {};
}

QString clearText(EditorLayer layer) {
  if (layer == EditorLayer::paint) return QStringLiteral("清空画板后将不可恢复，您确定要清空画板吗?");
  if (layer == EditorLayer::flow || layer == EditorLayer::mind) return QStringLiteral("清空后将不可恢复，您确定要清空吗?");
  return {};
}

bool clearLayer(EditorMachine &em) {
  const ConstEntityPtr note = em.note().entity;
  if (!note) return false;
  switch (em.layers().mode) {
  case EditorLayer::paint:
    if (!em.note().drawingController) return false;
    em.note().drawingController->clear();
    return true;
  // For a diagram the result is whatever resetDiagram() reports, whereas the paint case returns
  // true once clear() has been called, even if there were no strokes.
  case EditorLayer::flow: return em.resetDiagram(EditorLayer::flow, note);
  case EditorLayer::mind: return em.resetDiagram(EditorLayer::mind, note);
  case EditorLayer::text: break;
  }
  return false;
}

}  // namespace drawing_tools
