// Write access to one diagram layer, handed to its policy set: the model
// writer (component, link and connection operations) and the state writer.
// An operation whose own id is absent throws DiagramModelError before it
// changes anything; damaged references met on the way are skipped.
#pragma once
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/canvas_state.h"
#include "diagram_editor/canvas_context/mind_layout.h"

class CanvasStateWriter {
public:
  explicit CanvasStateWriter(std::shared_ptr<CanvasState> state) : state_(std::move(state)) {}
  // None of the setters notifies.
  void setIsCtrlPress(bool pressed) { state_->isCtrlPress = pressed; }
  void setEditorType(const QString &type) { state_->editorType = type; }
  void setStartPosition(QPointF p) { state_->startPosition = p; }
  void setEndPosition(QPointF p) { state_->endPosition = p; }
  void setCanvasColor(QRgb color) { state_->color = color; }
  void setIsInitialized() { state_->isInitialized = true; }
  // Tells the state's listeners (the canvas rebuilds).
  void updateCanvasState() { state_->notifyListeners(); }

private:
  std::shared_ptr<CanvasState> state_;
};

class CanvasModelWriter {
public:
  CanvasModelWriter(std::shared_ptr<CanvasModel> model, std::shared_ptr<CanvasState> state)
      : model_(std::move(model)), state_(std::move(state)) {}

  QString addComponent(std::shared_ptr<ComponentData> component) { return model_->addComponent(std::move(component)); }
  // Unties it from its parent and its children (they stay, parentless), then
  // removes it with its links.
  void removeComponent(const QString &id);
  // Removes the subtree below it (depth first, each id once) and unties it from its parent.
  void removeComponentAndChildren(const QString &id);
  void removeAllComponents() { model_->removeAllComponents(); }
  QString addFreeLink(QList<QPointF> points, const LinkStyle &style) {
    return model_->addFreeLink(std::move(points), style);
  }
  void removeLink(const QString &id) { model_->removeLink(id); }
  void moveLink(const QString &id, QPointF offset) { model_->moveLink(id, offset / scale()); }
  void resizeLink(const QString &id, QPointF delta, bool isFourPoint, bool isVertical) {
    model_->resizeLink(id, delta / scale(), isFourPoint, isVertical);
  }
  // Loads a layer text into the model without emptying it first. A rejected
  // text throws DiagramFormatError and leaves the model as it was, unnotified;
  // otherwise each link notifies once and the model once.
  void deserializeDiagram(QStringView text, const StyleDecoder &decoder);
  void deserializeDiagram(QByteArrayView utf8, const StyleDecoder &decoder);
  // The same with the records read already.
  void deserializeDiagram(DiagramData data);
  void deserializeDiagram(CanvasModel::Keyed keyed);

  // Component operations.
  void updateComponent(const QString &id) { model_->getComponent(id).notifyListeners(); }
  // isNeedAuto: ignore the offset and snap to the first linked partner whose
  // centre is within 8 (exclusive, not 0) on an axis. Unless isMindMap, the
  // component's links are re-routed afterwards.
  void moveComponent(const QString &id, QPointF offset, bool isMindMap = false, bool isNeedAuto = false);
  void resizeComponent(const QString &id, QPointF delta) { model_->getComponent(id).resizeDelta(delta); }
  void resizeYComponent(const QString &id, QPointF delta) { model_->getComponent(id).resizeYDelta(delta); }
  void removeComponentParent(const QString &id);
  void removeComponentConnections(const QString &id) { model_->removeComponentConnections(id); }
  qint64 moveComponentToTheFront(const QString &id) { return model_->moveComponentToTheFront(id); }
  qint64 moveComponentToTheBack(const QString &id) { return model_->moveComponentToTheBack(id); }
  void setComponentZOrder(const QString &id, qint64 z) { model_->setComponentZOrder(id, z); }
  // Front, then each descendant z + its depth (each id once); returns z.
  qint64 moveComponentToTheFrontWithChildren(const QString &id);
  void updateComponentLinks(const QString &id, bool isMindMap = false,
                            const std::optional<LinkStyle> &linkSty = std::nullopt) {
    model_->updateLinks(id, isMindMap, linkSty);
  }

  // The mind map's tree layout (see MindLayout).
  void updateChildCompsPosition(const QString &id, const std::optional<QString> &parentDirectionType = std::nullopt) {
    MindLayout(*model_).updateChildCompsPosition(id, parentDirectionType);
  }
  double getAllChildHeight(const QString &id, const std::optional<QStringList> &children = std::nullopt) const {
    return MindLayout(*model_).getAllChildHeight(id, children);
  }
  double getAllChildWidth(const QString &id, const std::optional<QStringList> &children = std::nullopt) const {
    return MindLayout(*model_).getAllChildWidth(id, children);
  }
  void autoMoveCompsPosition() { MindLayout(*model_).autoMoveCompsPosition(); }
  // Lays the map out from its root "111111" and moves it back into view.
  void layOutMindMap() { MindLayout(*model_).layOutFromRoot(); }

  // Link operations.
  // Re-routes the links of both ends of a normal link; nothing for a free one.
  void updateLink(const QString &linkId);
  void updateLinkSimple() { model_->notifyListeners(); }
  void showLinkJoints(const QString &linkId) { model_->getLink(linkId).notifyListeners(); }
  void hideAllLinkJoints();

  // Connection operations.
  QString connectTwoComponents(const QString &sourceComponentId, const QString &targetComponentId,
                               const LinkStyle &linkStyle, const std::optional<QString> &startPoint = std::nullopt,
                               const std::optional<QString> &endPoint = std::nullopt) {
    return model_->connectTwoComponents(sourceComponentId, targetComponentId, linkStyle, endPoint, startPoint);
  }
  // A mind-map link between two nodes (see CanvasModel::connectMindComponents).
  QString connectMindComponents(const LinkStyle &linkStyle, const QString &firstId, const QString &secondId) {
    return model_->connectMindComponents(firstId, secondId, linkStyle);
  }

private:
  double scale() const { return 1.0; }
  std::shared_ptr<CanvasModel> model_;
  std::shared_ptr<CanvasState> state_;
};

struct CanvasWriter {
  std::shared_ptr<CanvasModelWriter> model;
  std::shared_ptr<CanvasStateWriter> state;
};
