// MindComponentMenu: the style bar of the selected mind-map node (the mind
// map's own component menu, apart from the flowchart's). It reads the node's
// record once into a working copy (MindNodeStyle); each control changes the
// copy and writes it at once: the record values into the node, or the link
// style into its outgoing links, for the node alone or, with "是" in the
// same-level switch, for every node of its level. A branch also offers the
// branch colour from the ten-circle dialog. Colour answers come through the
// dialog service with the bar as context: an answer after the bar, the node
// or the layer went writes nothing.
#pragma once
#include "flow_editor/widget/style_bar.h"
#include "mind_editor/policy/mind_node_style.h"

#include <QPointer>
#include <memory>

class ComponentData;
class DialogService;
class MindPolicySet;
class QRadioButton;
class ToastService;

class MindComponentMenu : public StyleBar {
  Q_OBJECT
public:
  // `dialogs` and `toasts` may be null (colour buttons then do nothing, the
  // switch shows no toast).
  MindComponentMenu(std::shared_ptr<ComponentData> node, MindPolicySet &policy, const StyleBarColors &colors,
                    int width, DialogService *dialogs, ToastService *toasts, QWidget *parent = nullptr);

  // The node the bar was made for; null once it has gone.
  std::shared_ptr<ComponentData> node() const { return node_.lock(); }
  const MindNodeStyle &style() const { return style_; }
  // 0 "否", 1 "是".
  int modifyAllRadio() const { return modifyAllRadio_; }
  QComboBox *textSizeBox() const { return textSize_; }
  QComboBox *borderWidthBox() const { return borderWidth_; }
  QComboBox *lineWidthBox() const { return lineWidth_; }
  QComboBox *lineTypeBox() const { return lineType_; }
  // The switch's buttons; null on the root.
  QRadioButton *allButton() const { return all_; }
  QRadioButton *oneButton() const { return one_; }

signals:
  // The working copy was written into the map.
  void applied();

private:
  void onPressed(bool isLink = false);
  void pickColor(QRgb current, QRgb MindNodeStyle::*field, bool isLink);
  void pickBranchColor();
  void setModifyAll(int value);
  void paintStateIcons();
  // The layer, while it still holds the node.
  MindPolicySet *livePolicy() const;

  std::weak_ptr<ComponentData> node_;
  QString nodeId_;
  QPointer<MindPolicySet> policy_;
  DialogService *dialogs_ = nullptr;
  ToastService *toasts_ = nullptr;
  MindNodeStyle style_;
  int modifyAllRadio_ = 0;
  QComboBox *textSize_ = nullptr;
  QComboBox *borderWidth_ = nullptr;
  QComboBox *lineWidth_ = nullptr;
  QComboBox *lineType_ = nullptr;
  QToolButton *bold_ = nullptr;
  AlignmentButtons alignments_;
  QRadioButton *all_ = nullptr;
  QRadioButton *one_ = nullptr;
};
