#include "note_page/diagram_views.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "diagram_editor/canvas_context/diagram_format_error.h"
#include "editor/diagram_layer.h"
#include "editor/editor_machine.h"
#include "flow_editor/data/custom_component_data.h"
#include "flow_editor/policy/my_policy_set.h"
#include "flow_editor/widget/flow_panel.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/widget/mind_map.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcDiagramViews, "note_page.diagram", QtWarningMsg)

namespace note_page {

namespace {

// Holds the FlowChat or MindMap of the open note's layer, shown read-only
// over a copy of the controller's layer: the copy is made again when the
// controller's layer object or its records change (another note, undo, redo).
class DiagramLayerView : public QWidget {
public:
  DiagramLayerView(EditorMachine &em, DiagramLayer::Kind kind, const char *name, QWidget *parent)
      : QWidget(parent), em_(&em), kind_(kind) {
    setObjectName(QString::fromLatin1(name));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAutoFillBackground(false);
    // The layer objects (a note), their records (an edit, undo, redo) and the grid.
    for (auto signal : {&EditorMachine::noteLoaded, &EditorMachine::layerChanged, &EditorMachine::historyChanged})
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
    if (event->type() == QEvent::ApplicationPaletteChange) applyTheme();
    return QWidget::event(event);
  }

private:
  struct Key {
    const DiagramLayer *layer = nullptr;
    std::vector<const void *> records;
    bool operator==(const Key &) const = default;
  };

  std::shared_ptr<DiagramLayer> layer() const {
    if (!em_) return nullptr;
    return kind_ == DiagramLayer::Kind::flow ? em_->flowContext() : em_->mindContext();
  }

  static Key keyOf(const DiagramLayer *layer) {
    Key k;
    k.layer = layer;
    if (!layer) return k;
    const DiagramData &d = layer->data();
    k.records.reserve(d.components.size() + d.links.size());
    for (const auto &c : d.components) k.records.push_back(c.get());
    for (const auto &l : d.links) k.records.push_back(l.get());
    return k;
  }

  void schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
  }

  void sync() {
    scheduled_ = false;
    guarded(lcDiagramViews, "diagram layer view", [&] {
      const std::shared_ptr<DiagramLayer> current = layer();
      Key key = keyOf(current.get());
      if (!(key == key_)) {
        key_ = std::move(key);
        rebuild(current.get());
      }
      const bool grid = current && current->isShowBg();
      if (policy_ && grid != gridShown_) {
        gridShown_ = grid;
        policy_->isGridShown = grid;
        if (view_) view_->refresh();
      }
    });
  }

  void dropView() {
    delete view_;  // before the context and policy set it shows
    view_ = nullptr;
    context_.reset();
    policy_.reset();
  }

  void rebuild(const DiagramLayer *layer) {
    dropView();
    gridShown_ = false;
    if (!layer) return;
    const bool flow = kind_ == DiagramLayer::Kind::flow;
    // The view's own copy of the records, as the layer text would bring them back.
    DiagramData records;
    try {
      records = diagram_text::copy(layer->data(), flow ? StyleDecoder(MyComponentData::decode)
                                                       : StyleDecoder(MindComponentData::decode));
    } catch (const DiagramFormatError &) {
      qCWarning(lcDiagramViews) << "the layer cannot be written; not shown";
      return;
    }
    if (flow) policy_ = std::make_unique<MyPolicySet>();
    else policy_ = std::make_unique<MindPolicySet>();
    context_ = std::make_unique<DiagramEditorContext>(*policy_);
    policy_->canvasWriter().state->setEditorType(flow ? QStringLiteral("FlowChat") : QStringLiteral("MindMap"));
    policy_->canvasWriter().model->deserializeDiagram(std::move(records));
    if (flow) view_ = new FlowChat(*context_, static_cast<MyPolicySet &>(*policy_), width(), height() + 80, this);
    else view_ = new MindMap(*context_, static_cast<MindPolicySet &>(*policy_), width(), height() + 80, this);
    applyTheme();
    view_->show();
  }

  // The view fills this widget: its box is the content size minus 80.
  void placeView() {
    if (view_) view_->setContentSize(width(), height() + 80);
  }

  // The shell carries its theme into the application palette.
  void applyTheme() {
    const QPalette palette = QApplication::palette();
    CanvasTheme theme;
    theme.dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    theme.surface = theme.dark ? 0xFFFFFFFF : 0xFF000000;
    theme.secondary = theme.dark ? 0xFF1E1E1E : 0xFFFFFFFF;
    if (view_) view_->setTheme(theme);
  }

  QPointer<EditorMachine> em_;
  DiagramLayer::Kind kind_;
  Key key_;
  bool scheduled_ = false;
  bool gridShown_ = false;
  std::unique_ptr<LayerPolicySet> policy_;
  std::unique_ptr<DiagramEditorContext> context_;
  LayerView *view_ = nullptr;
};

}  // namespace

QWidget *createFlowChatView(EditorMachine &editorMachine, QWidget *parent) {
  return new DiagramLayerView(editorMachine, DiagramLayer::Kind::flow, "flowChat", parent);
}

QWidget *createMindMapView(EditorMachine &editorMachine, QWidget *parent) {
  return new DiagramLayerView(editorMachine, DiagramLayer::Kind::mind, "mindMap", parent);
}

}  // namespace note_page
