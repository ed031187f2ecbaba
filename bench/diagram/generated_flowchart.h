// A generated flowchart layer: n rectangles with texts in a 25-column grid
// and m elbow-routed links between random shapes (a fixed seed). Shared by
// the benchmarks of large layers.
#pragma once
#include "diagram_editor/canvas_context/diagram_data.h"
#include "flow_editor/data/flow_component_data.h"

#include <QUuid>
#include <random>

// The benchmarks' links: a black line 1.5 wide with arrows of size 5.
inline LinkStyle arrowLinkStyle() {
  LinkStyle style;
  style.arrowType = ArrowType::arrow;
  style.arrowSize = 5.0;
  style.backArrowSize = 5.0;
  style.lineWidth = 1.5;
  style.color = 0xFF000000;
  return style;
}

inline DiagramData makeFlowchart(int componentCount, int linkCount) {
  std::mt19937 rng(7);
  DiagramData d;
  for (int i = 0; i < componentCount; ++i) {
    auto style = std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF212121, 0xFF212121,
                                                   QStringLiteral("步骤 %1：检查输入").arg(i), Alignment::center);
    auto c = std::make_shared<ComponentData>(std::move(style), QSizeF(60, 30), QSizeF(120, 60), QStringLiteral("rect"));
    c->position = QPointF((i % 25) * 160.5, (i / 25) * 95.25);
    c->zOrder = i;
    d.components.push_back(c);
  }
  for (int i = 0; i < linkCount; ++i) {
    auto &s = d.components[rng() % componentCount];
    auto &t = d.components[rng() % componentCount];
    const LinkStyle style = arrowLinkStyle();
    const QPointF p = s->position + QPointF(120, 30), q = t->position + QPointF(0, 30);
    const double mx = (p.x() + q.x()) / 2;
    auto l = std::make_shared<LinkData>(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                        QList<QPointF>{p, {mx, p.y()}, {mx, q.y()}, q}, style, std::nullopt, s->id,
                                        std::nullopt, t->id);
    s->connections.push_back(ConnectionOut(l->id, t->id));
    t->connections.push_back(ConnectionIn(l->id, s->id));
    d.links.push_back(l);
  }
  diagram_text::canonicalize(d);
  return d;
}
