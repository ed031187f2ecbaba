// FlowLinkTool: shows the LinkMenu of the flowchart's selected link across
// the top of the page area, above the component's bar (see StyleBarTool).
#pragma once
#include "flow_editor/widget/style_bar_tool.h"

class LinkMenu;
class FlowPolicySet;

class FlowLinkTool : public StyleBarTool {
  Q_OBJECT
public:
  explicit FlowLinkTool(FlowPolicySet &policy, QWidget *parent = nullptr);
  // The bar shown; null when none.
  LinkMenu *menu() const;

protected:
  std::shared_ptr<void> selected() const override;
  StyleBar *makeBar(const StyleBarColors &colors, int width) override;

private:
  FlowPolicySet &flow() const;
};
