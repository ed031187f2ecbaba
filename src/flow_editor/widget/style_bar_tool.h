// StyleBarTool: the host of one flowchart style bar over the page area. It
// spans the area's width at the top (top -2 on the desktop, 0 elsewhere),
// holds a bar as wide as the area (its groups wrapped into more rows when one
// row needs more), or as its widest group when that needs more, scrolls it
// sideways only then (the scroll bar below the bar), and takes the pointer only
// over the bar's box and the scroll bar. A bar is kept while its item stays
// the selected one and made anew for any other; nothing selected, or an id
// the model no longer holds, shows nothing. FlowComponentTool,
// FlowLinkTool and the mind map's MindComponentTool say which item is
// selected and make its bar.
#pragma once
#include "flow_editor/widget/style_bar.h"

#include <QScrollArea>
#include <memory>

class DialogService;
class ComponentData;
class LayerPolicySet;

class StyleBarTool : public QScrollArea {
  Q_OBJECT
public:
  // Where the colour buttons of the bars ask (none: they do nothing).
  void setDialogs(DialogService *dialogs) { dialogs_ = dialogs; }
  // Brings the tool up to date with the selection: `shown` is false while
  // the tool's layer is not on top; `areaWidth` is the page area's width.
  void refresh(bool shown, const StyleBarColors &colors, int areaWidth, bool desktop);
  // The bar shown; null when none.
  StyleBar *bar() const;

protected:
  StyleBarTool(LayerPolicySet &policy, QWidget *parent);
  LayerPolicySet &policy() const { return policy_; }
  DialogService *dialogs() const { return dialogs_; }
  // The selected item of the tool's kind, as the model holds it; null when
  // none is selected or the model no longer holds it.
  virtual std::shared_ptr<void> selected() const = 0;
  // The policy set's selected component, as the model holds it; null when none.
  std::shared_ptr<ComponentData> selectedComponent() const;
  virtual StyleBar *makeBar(const StyleBarColors &colors, int width) = 0;

private:
  void place(int areaWidth, bool desktop);

  LayerPolicySet &policy_;
  DialogService *dialogs_ = nullptr;
  // The item and colours of the bar shown.
  std::weak_ptr<void> item_;
  StyleBarColors colors_;
};
