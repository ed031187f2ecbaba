#include "note_page/diagram_views.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "editor/diagram_layers.h"
#include "editor/editor_machine.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/flow_layer_view.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_map.h"
#include "ui_kit/theme.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDiagramViews, "note_page.diagram", QtWarningMsg)

namespace note_page {

namespace {

// Holds the FlowLayerView or MindMap of the open note's layer, over the
// controller's own policy set and context: edits on the canvas change the
// controller's model, and an undo or redo, which loads that model again, shows
// through its notifications. The view is made again only for another note.
class DiagramLayerView : public QWidget {
public:
  DiagramLayerView(EditorMachine &em, EditorLayer kind, const char *name, QWidget *parent)
      : QWidget(parent), em_(&em), kind_(kind) {
    setObjectName(QString::fromLatin1(name));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAutoFillBackground(false);
    // The flowchart's canvas takes palette drops; its proxy passes them on.
    setAcceptDrops(kind == EditorLayer::flow);
    // The view goes before the controller drops the note's layers.
    connectGuarded(&em, &EditorMachine::aboutToDropNote, this, [this] { dropView(); });
    // The layer objects (a note) and the grid.
    for (auto signal : {&EditorMachine::noteLoaded, &EditorMachine::layerChanged})
      connectGuarded(&em, signal, this, [this] { schedule(); });
    sync();
  }

  ~DiagramLayerView() override { dropView(); }

protected:
  void resizeEvent(QResizeEvent *) override { placeView(); }

  void changeEvent(QEvent *event) override {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) applyTheme();
    QWidget::changeEvent(event);
  }

  bool event(QEvent *event) override {
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::DynamicPropertyChange) applyTheme();
    return QWidget::event(event);
  }

private:
  std::shared_ptr<DiagramLayerObjects> current() const {
    if (!em_) return nullptr;
    return kind_ == EditorLayer::flow ? em_->note().flowLayer : em_->note().mindLayer;
  }

  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { guarded(lcDiagramViews, "diagram layer view", [&] { sync(); }); },
                              Qt::QueuedConnection);
  }

  void sync() {
    scheduled_ = false;
    std::shared_ptr<DiagramLayerObjects> layer = current();
    if (layer != layer_) build(std::move(layer));
    if (layer_ && view_ && layer_->policySet().isGridShown() != gridShown_) {
      gridShown_ = layer_->policySet().isGridShown();
      view_->refresh();
    }
  }

  void dropView() {
    delete view_;  // before the layer objects it shows
    view_ = nullptr;
    layer_.reset();
  }

  void build(std::shared_ptr<DiagramLayerObjects> layer) {
    dropView();
    layer_ = std::move(layer);
    if (!layer_) return;
    gridShown_ = layer_->policySet().isGridShown();
    DiagramEditorContext &context = layer_->context();
    if (kind_ == EditorLayer::flow)
      view_ = new FlowLayerView(context, static_cast<FlowPolicySet &>(layer_->policySet()), width(), height() + 80, this);
    else
      view_ = new MindMap(context, static_cast<MindPolicySet &>(layer_->policySet()), width(), height() + 80, this);
    applyTheme();
    view_->show();
  }

  // The view fills this widget: its box is the content size minus 80.
  void placeView() {
    if (view_) view_->setContentSize(width(), height() + 80);
  }

  // The page tells the view its theme (the "darkPage" property); without
  // it the application palette decides.
  void applyTheme() {
    const QPalette palette = QApplication::palette();
    const QVariant page = property("darkPage");
    const bool dark = page.isValid() ? page.toBool()
                                     : palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    const CanvasTheme theme = CanvasTheme::from(dark ? apptheme::themeDark(QColor(), QString(), 16)
                                                     : apptheme::themeLight(QString(), QColor(), QString(), 16));
    if (view_) view_->setTheme(theme);
  }

  QPointer<EditorMachine> em_;
  EditorLayer kind_;
  bool scheduled_ = false;
  bool gridShown_ = false;
  std::shared_ptr<DiagramLayerObjects> layer_;
  LayerView *view_ = nullptr;
};

}  // namespace

QWidget *createFlowChartView(EditorMachine &editorMachine, QWidget *parent) {
  return new DiagramLayerView(editorMachine, EditorLayer::flow, "flowChat", parent);
}

QWidget *createMindMapView(EditorMachine &editorMachine, QWidget *parent) {
  return new DiagramLayerView(editorMachine, EditorLayer::mind, "mindMap", parent);
}

}  // namespace note_page
