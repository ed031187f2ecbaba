// The flowchart the diagram benchmarks work on: 500 shapes cycling through
// every shape type, with texts, in a 25-column grid, and 600 elbow-routed
// links, of which the shape in the middle (`dragged`) has exactly 4.
#pragma once
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "generated_flowchart.h"

#include <QSize>
#include <random>

namespace bench_flow {

constexpr int kColumns = 25;
inline const QSize kCanvas(1920, 1080);

inline QStringList allTypes() {
  QStringList types = FlowPolicySet::basicShapeTypes() + FlowPolicySet::otherShapeTypes();
  types << QStringLiteral("junction") << QStringLiteral("body");
  return types;
}

inline std::shared_ptr<ComponentData> shape(const QString &type, QSizeF size, QString text) {
  auto style = std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121, std::move(text), Alignment::center);
  style->setTextSize(11);
  return std::make_shared<ComponentData>(std::move(style), QSizeF(20, 20), size, type);
}

struct Flowchart {
  FlowPolicySet policy;
  DiagramEditorContext context{policy};
  QString dragged;

  explicit Flowchart(bool filled = true) {
    policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
    if (!filled) return;
    CanvasModel &model = context.canvasModel();
    const QStringList types = allTypes();
    std::vector<QString> ids;
    for (int i = 0; i < 500; ++i) {
      auto c = shape(types[i % types.size()], QSizeF(64, 34), QStringLiteral("步骤 %1 检查").arg(i));
      c->position = QPointF((i % kColumns) * 76.8 + 6, (i / kColumns) * 54.0 + 10);
      c->zOrder = i;
      ids.push_back(model.addComponent(c));
    }
    const LinkStyle style = arrowLinkStyle();
    // The dragged shape in the middle has exactly 4 links; the other 596 join random pairs.
    dragged = ids[10 * kColumns + 12];
    for (int k : {-1, 1, -kColumns, kColumns})
      model.connectTwoComponents(dragged, ids[size_t(10 * kColumns + 12 + k)], style, std::nullopt, std::nullopt);
    std::mt19937 rng(11);
    for (int n = 0; n < 596;) {
      const QString &s = ids[rng() % ids.size()], &t = ids[rng() % ids.size()];
      if (s == t || s == dragged || t == dragged) continue;
      model.connectTwoComponents(s, t, style, std::nullopt, std::nullopt);
      ++n;
    }
  }
};

}  // namespace bench_flow
