// A mind-map layer in a fresh context, loaded with the default map, with
// helpers to read nodes and records and to add nodes under a parent.
#pragma once
#include "diagram_editor/diagram_test_util.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "mind_editor/data/default_mind_map.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <gtest/gtest.h>

class MindFixture : public ::testing::Test {
protected:
  MindFixture() : context(policy) {
    policy.canvasWriter().state->setEditorType(QStringLiteral("MindMap"));
    policy.canvasWriter().model->deserializeDiagram(default_mind_map::build());
    policy.setRefreshCallback([] {});
  }

  CanvasModel &model() { return context.canvasModel(); }
  ComponentData &node(const QString &id) { return model().getComponent(id); }
  MindComponentData &rec(const QString &id) { return *policy.record(id); }
  ComponentData &root() { return node(kRoot); }
  // A child added the way the editor adds one.
  QString add(const QString &parent) { return policy.addChildComponent(node(parent)); }
  // The link whose target is the node.
  LinkData *linkTo(const QString &id) {
    for (const auto &l : model().links())
      if (l->targetComponentId == id) return l.get();
    return nullptr;
  }
  QStringList highlighted() {
    QStringList out;
    for (const auto &c : model().components())
      if (c->dynamicData().isHighlightVisible()) out << c->id;
    out.sort();
    return out;
  }

  static inline const QString kRoot = QStringLiteral("111111");
  static inline const QString kBranch = QStringLiteral("222222");
  MindPolicySet policy;
  DiagramEditorContext context;
};
