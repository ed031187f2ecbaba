// What the flowchart draws with a link, bottom to top: its label (a tap on
// it selects the link), the dashed frame of a free link in the multiple
// selection, and for the selected link its option bar, the inline label
// editor (its box and a widget request "linkText") and, for a free link, the
// drag handle on its first point and the resize corner on its last. A link
// of fewer than two points gets nothing.
#pragma once
#include "diagram_editor/canvas_context/link_data.h"
#include "diagram_editor/policy/display_item.h"

class FlowPolicySet;

class FlowLinkWidgetsPolicy {
public:
  explicit FlowLinkWidgetsPolicy(FlowPolicySet &set) : set_(set) {}

  // The widget kind of the inline label editor.
  static inline const QString kTextKind = QStringLiteral("linkText");

  Descriptors showWidgetsWithLinkData(const BuildContext &context, const LinkData &link);

  // The label anchor A (view point) for the label text.
  QPointF getLabelPosition(const QString &labelText, const LinkData &link) const;
  // The label width w: half the horizontal extent, at least 40.
  static double labelWidth(const LinkData &link);
  // The label box for an anchor: w x 26 with its top centre at the anchor.
  static QRectF labelBox(QPointF anchor, double width) {
    return QRectF(anchor.x() - width / 2, anchor.y(), width, 26);
  }
  std::optional<DisplayItem> label(const QString &labelText, QPointF anchor, const LinkData &link, double width,
                                   const BuildContext &context);
  std::vector<DisplayItem> showLinkOptions(QPointF anchor, const LinkData &link, const BuildContext &context);
  // The editor's box and its widget request.
  std::pair<DisplayItem, WidgetRequest> showTextOptions(QPointF anchor, const LinkData &link, double width,
                                                        const BuildContext &context) const;
  DisplayItem linkLeftOptions(const LinkData &link, const BuildContext &context);
  DisplayItem linkResizeCorner(const LinkData &link);
  DisplayItem linkHighlight(const LinkData &link, QRgb colour) const;

  // The label editor's focus callback: the same as the component editor's.
  void onLinkFocusChange(bool hasFocus);

private:
  FlowPolicySet &set_;
};
