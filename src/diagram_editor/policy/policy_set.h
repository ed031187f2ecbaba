// The policy set of one diagram layer: every behaviour of the canvas (what a
// tap, drag or long press does, which body a component gets, what is drawn
// around components and links) comes from it. One class with the framework's
// default answers as virtuals; the flowchart's and the mind map's sets derive
// and replace what they answer. A QObject so that later timers can use it as
// their context. It reaches its layer only through the reader and writer its
// DiagramEditorContext hands it.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/canvas_context/link_data.h"
#include "diagram_editor/policy/display_item.h"
#include "diagram_editor/rw/canvas_reader.h"
#include "diagram_editor/rw/canvas_writer.h"

#include <QObject>

// Stands in for the canvas view's animation controller: it never runs.
class AnimationController {
public:
  void dispose() { disposed_ = true; }
  bool isDisposed() const { return disposed_; }

private:
  bool disposed_ = false;
};

class PolicySet : public QObject {
  Q_OBJECT
public:
  explicit PolicySet(QObject *parent = nullptr);
  ~PolicySet() override;

  // Stores the facades, replacing earlier ones (a second context rebinds).
  void initializePolicy(std::shared_ptr<CanvasReader> reader, std::shared_ptr<CanvasWriter> writer);
  bool isInitialized() const { return bool(canvasReader_); }
  // DiagramModelError before initializePolicy.
  CanvasReader &canvasReader() const;
  CanvasWriter &canvasWriter() const;

  // A connection is pending (the component view shows its handles).
  bool isReadyToConnect = false;

  // Init: once per context, when the first editor view for it starts.
  virtual void initializeDiagramEditor() {}

  // Canvas gestures.
  virtual void onCanvasTap() {}
  virtual void onCanvasScaleStart(const ScaleStartDetails &) {}
  virtual void onCanvasScaleUpdate(const ScaleUpdateDetails &) {}
  virtual void onCanvasScaleEnd(const ScaleEndDetails &) {}

  // Component gestures; `color` is the theme's surface colour where the component is drawn.
  virtual void onComponentTap(const QString &) {}
  virtual void onComponentTapUp(const QString &, const TapUpDetails &, QRgb) {}
  virtual void onComponentScaleStart(const QString &, const ScaleStartDetails &) {}
  virtual void onComponentScaleUpdate(const QString &, const ScaleUpdateDetails &) {}
  virtual void onComponentScaleEnd(const QString &) {}

  // The body of a component by its type; none for a type outside the catalogue.
  // A body may change the component's record while it is built (without a
  // notification).
  virtual std::optional<DisplayItem> showComponentBody(ComponentData &, bool isMenu = false);

  // Link gestures.
  virtual void onLinkTapUp(const QString &, const TapUpDetails &) {}
  virtual void onLinkScaleStart(const QString &, const ScaleStartDetails &) {}
  virtual void onLinkScaleUpdate(const QString &, const ScaleUpdateDetails &) {}
  virtual void onLinkScaleEnd() {}
  virtual void onLinkLongPressStart(const QString &, const LongPressStartDetails &) {}
  virtual void onLinkLongPressMoveUpdate(const QString &, const LongPressMoveUpdateDetails &) {}

  // Where a link meant to reach `point` meets the component: the raw offset
  // of the point from the component's centre.
  virtual QPointF getLinkEndpointAlignment(const ComponentData &component, QPointF point);

  // Views over a link, inside its own box; none by default.
  virtual Descriptors showWidgetsWithLinkData(const BuildContext &, const LinkData &) { return {}; }
  // Canvas layers: under everything, over components and links, and on top
  // (asked only for the editor type "FlowChart").
  virtual Descriptors showCustomWidgetsOnCanvasBackground(const BuildContext &) { return {}; }
  virtual Descriptors showCustomWidgetsOnCanvasForeground(const BuildContext &) { return {}; }
  virtual Descriptors showSelectWidgetsOnCanvasForeground() { return {}; }
  // Under a component: an empty 0 x 0 box at the component's position.
  virtual DisplayItem showCustomWidgetWithComponentDataUnder(const BuildContext &, const ComponentData &component);
  // Over components and links for this component; none by default.
  virtual Descriptors showCustomWidgetWithComponentDataOver(const BuildContext &, const ComponentData &) { return {}; }

  // Canvas control.
  void setAnimationController(std::shared_ptr<AnimationController> controller) { animationController_ = std::move(controller); }
  // Disposes the held controller (the reference stays); never fails.
  void disposeAnimationController();
  std::shared_ptr<AnimationController> getAnimationController() const { return animationController_; }
  QPointF transformPosition() const { return transformPosition_; }
  double transformScale() const { return transformScale_; }
  void setAnimationFlag(bool) {}

private:
  std::shared_ptr<CanvasReader> canvasReader_;
  std::shared_ptr<CanvasWriter> canvasWriter_;
  std::shared_ptr<AnimationController> animationController_;
  QPointF transformPosition_{0, 0};
  double transformScale_ = 1.0;
};
