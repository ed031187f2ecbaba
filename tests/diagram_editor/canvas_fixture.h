// A flowchart layer in a fresh context, with helpers to add components and
// count notifications.
#pragma once
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"

#include <gtest/gtest.h>

// Gives each test its own policy set and context. The accessors reach the model directly or
// through the policy's writer and reader, so a test can change it one way and check it another.
class CanvasFixture : public ::testing::Test {
protected:
  CanvasFixture() : context(policy) { writer().state->setEditorType(QStringLiteral("FlowChart")); }

  CanvasModel &model() { return context.canvasModel(); }
  CanvasModelWriter &mw() { return *policy.canvasWriter().model; }
  CanvasModelReader &mr() { return *policy.canvasReader().model; }
  CanvasWriter &writer() { return policy.canvasWriter(); }

  ComponentData &add(const QString &id, QPointF pos, QSizeF size = {100, 60}, qint64 z = 0) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(0xFFFFFFFF, 0xFF000000, 0xFF000000),
                                             QSizeF(10, 10), size, QStringLiteral("rect"));
    c->id = id;
    c->position = pos;
    c->zOrder = z;
    model().addComponent(c);
    // The local pointer ends here, so the returned reference is good only while the model holds
    // the record.
    return *c;
  }
  // Parent/child tie set directly, as the mind map does.
  void tie(const QString &parent, const QString &child) {
    model().getComponent(parent).childrenIds << child;
    model().getComponent(child).parentId = parent;
  }
  static LinkStyle style() {
    LinkStyle s;
    s.lineWidth = 1.5;
    s.arrowSize = 5;
    s.backArrowSize = 5;
    s.color = 0xFF000000;
    return s;
  }
  QString connect(const QString &s, const QString &t, std::optional<QString> start = std::nullopt,
                  std::optional<QString> end = std::nullopt) {
    return mw().connectTwoComponents(s, t, style(), start, end);
  }
  static int count(Notifier &n, const std::function<void()> &op) {
    int k = 0;
    const auto h = n.addListener([&] { ++k; });
    op();
    // The listener captures k by reference and must be gone before k is.
    n.removeListener(h);
    return k;
  }

  FlowPolicySet policy;
  // Built on the policy set and so declared after it: members are initialised in this order and
  // destroyed in reverse, so the context goes before the policy set does.
  DiagramEditorContext context;
};
