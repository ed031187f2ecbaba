// MindComponentTool: shows the MindComponentMenu of the mind map's selected
// node across the top of the page area (see StyleBarTool): nothing while no
// node is selected or the map no longer holds the selected id.
#pragma once
#include "flow_editor/widget/style_bar_tool.h"

class MindComponentMenu;
class MindPolicySet;
class ToastService;

class MindComponentTool : public StyleBarTool {
  Q_OBJECT
public:
  explicit MindComponentTool(MindPolicySet &policy, QWidget *parent = nullptr);
  // Where the same-level switch shows its toasts (none: it shows none).
  void setToasts(ToastService *toasts) { toasts_ = toasts; }
  // The bar shown; null when none.
  MindComponentMenu *menu() const;

protected:
  std::shared_ptr<void> selected() const override;
  StyleBar *makeBar(const StyleBarColors &colors, int width) override;

private:
  MindPolicySet &mind() const;
  ToastService *toasts_ = nullptr;
};
