// FlowComponentTool: shows the ComponentMenu of the flowchart's selected
// component across the top of the page area (see StyleBarTool).
#pragma once
#include "flow_editor/widget/style_bar_tool.h"

class ComponentMenu;
class FlowPolicySet;

class FlowComponentTool : public StyleBarTool {
  Q_OBJECT
public:
  explicit FlowComponentTool(FlowPolicySet &policy, QWidget *parent = nullptr);
  // The bar shown; null when none.
  ComponentMenu *menu() const;

protected:
  std::shared_ptr<void> selected() const override;
  StyleBar *makeBar(const StyleBarColors &colors, int width) override;
};
