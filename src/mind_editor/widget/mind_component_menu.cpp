/*
 * Builds the style bar for one mind-map node and applies each change to the map. The controls edit
 * a local copy of the node's style, and that whole copy is then handed to the styling functions,
 * together with whether links are concerned and whether the node's peers change too. Colour
 * dialogs answer later through callbacks, so the node and policy are checked again just before
 * each change is applied.
 */
#include "mind_editor/widget/mind_component_menu.h"

#include "base/connect_guarded.h"
#include "diagram_editor/canvas_context/component_data.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "ui_kit/circle_color_dialog.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/toast.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QToolButton>

namespace {

// One decimal is always written, so a width of 2 is listed as "2.0". The entries keep the order of
// widths(), which lets a box index be used directly as an index into that list.
QStringList widthTexts() {
  QStringList out;
  for (double w : mind_node_style::widths()) out << QString::number(w, 'f', 1);
  return out;
}

}  // namespace

MindComponentMenu::MindComponentMenu(std::shared_ptr<ComponentData> node, MindPolicySet &policy,
                                     const StyleBarColors &colors, int width, DialogService *dialogs,
                                     ToastService *toasts, QWidget *parent)
    : StyleBar(colors, width, parent), node_(node), nodeId_(node->id), policy_(&policy), dialogs_(dialogs),
      toasts_(toasts) {
  setObjectName(QStringLiteral("mindComponentMenu"));
  // A node without a mind-map record leaves style_ at its defaults, and the controls below then
  // start from those.
  if (const MindComponentData *r = policy.record(node->id)) style_ = MindNodeStyle::of(*r, node->leve);
  const bool isBranch = node->leve == 2;

  if (isBranch) {
    QHBoxLayout *branch = addGroup(QStringLiteral("  分支颜色:"), 110);
    QToolButton *b = addButton(branch, StyleGlyph::palette, QStringLiteral("背景、边框、连线颜色"), 20);
    connectGuarded(b, &QToolButton::clicked, this, [this] { pickBranchColor(); });
  }

  QStringList sizes;
  for (double s : mind_node_style::textSizes()) sizes << QString::number(int(s));
  QHBoxLayout *font = addGroup(isBranch ? QStringLiteral("|   字体:") : QStringLiteral("   字体:"), 330);
  // A size that is not among the offered ones gives index -1, so no listed entry stands for it.
  textSize_ = addBox(font, sizes, int(mind_node_style::textSizes().indexOf(style_.textSize)), 60);
  connectGuarded(textSize_, &QComboBox::activated, this, [this](int i) {
    // An index outside the list falls back to the current size, so the style never takes a value
    // that isn't offered or already set.
    style_.textSize = mind_node_style::textSizes().value(i, style_.textSize);
    onPressed();
  });
  QToolButton *textColor = addButton(font, StyleGlyph::textColor, QStringLiteral("字体颜色"), 20);
  // The lambda captures this, not the colour, so the dialog opens with the colour held at the time
  // of the click, including earlier picks from this bar.
  connectGuarded(textColor, &QToolButton::clicked, this,
                 [this] { pickColor(style_.textColor, &MindNodeStyle::textColor, false); });
  bold_ = addButton(font, StyleGlyph::bold, QStringLiteral("加粗"), 22);
  connectGuarded(bold_, &QToolButton::clicked, this, [this] {
    // The toggle state lives in style_, not in the button; the icon is repainted from it in
    // onPressed.
    style_.textBold = !style_.textBold;
    onPressed();
  });
  alignments_ = addAlignments(font, [this](Alignment a) {
    style_.textAlignment = a;
    onPressed();
  });

  QHBoxLayout *fill = addGroup(QStringLiteral("|   背景:"), 120);
  QToolButton *fillColor = addButton(fill, StyleGlyph::fill, QStringLiteral("背景颜色"), 20);
  connectGuarded(fillColor, &QToolButton::clicked, this,
                 [this] { pickColor(style_.color, &MindNodeStyle::color, false); });

  const QStringList widths = widthTexts();
  QHBoxLayout *border = addGroup(QStringLiteral("|   边框:"), 186);
  borderWidth_ = addBox(border, widths, int(mind_node_style::widths().indexOf(style_.borderWidth)), 60);
  connectGuarded(borderWidth_, &QComboBox::activated, this, [this](int i) {
    style_.borderWidth = mind_node_style::widths().value(i, style_.borderWidth);
    onPressed();
  });
  QToolButton *borderColor = addButton(border, StyleGlyph::borderColor, QStringLiteral("边框颜色"), 20);
  connectGuarded(borderColor, &QToolButton::clicked, this,
                 [this] { pickColor(style_.borderColor, &MindNodeStyle::borderColor, false); });

  QHBoxLayout *links = addGroup(QStringLiteral("|   连线:"), 290);
  lineWidth_ = addBox(links, widths, int(mind_node_style::widths().indexOf(style_.lineWidth)), 80);
  connectGuarded(lineWidth_, &QComboBox::activated, this, [this](int i) {
    style_.lineWidth = mind_node_style::widths().value(i, style_.lineWidth);
    // Passing true marks this as a link change; the text, fill and border controls leave the flag
    // at its default.
    onPressed(true);
  });
  QToolButton *lineColor = addButton(links, StyleGlyph::lineColor, QStringLiteral("连线颜色"), 20);
  connectGuarded(lineColor, &QToolButton::clicked, this,
                 [this] { pickColor(style_.lineColor, &MindNodeStyle::lineColor, true); });
  // The entries must stay in the order of the LineType values, because the chosen index is cast
  // straight to that type and the current type is used as the initial index.
  lineType_ = addBox(links, {QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线")},
                     int(style_.lineType), 80);
  connectGuarded(lineType_, &QComboBox::activated, this, [this](int i) {
    // Keeps the cast below within the defined line types.
    if (i < 0 || i >= kLineTypeCount) return;
    style_.lineType = LineType(i);
    onPressed(true);
  });

  // The root has no siblings, so it gets no choice between changing one node and all of its level.
  if (node->leve != 1) {
    QHBoxLayout *level = addGroup(QStringLiteral("|   修改所有同级"), 220);
    auto *group = new QButtonGroup(this);
    all_ = new QRadioButton(QStringLiteral("是"), level->parentWidget());
    one_ = new QRadioButton(QStringLiteral("否"), level->parentWidget());
    for (QRadioButton *b : {all_, one_}) {
      QFont f = b->font();
      f.setPixelSize(12);
      b->setFont(f);
      b->setFocusPolicy(Qt::NoFocus);
      group->addButton(b);
      level->addWidget(b);
    }
    // Checked in code before the handlers are connected, and clicked is not emitted for
    // setChecked, so building the bar shows no toast.
    one_->setChecked(true);
    connectGuarded(all_, &QRadioButton::clicked, this, [this] { setModifyAll(1); });
    connectGuarded(one_, &QRadioButton::clicked, this, [this] { setModifyAll(0); });
  }
  finish();
  paintStateIcons();
}

// Returns the policy only while the map still holds the very node this bar was built for.
// Comparing pointers, not just ids, also rejects a different node object that has since taken the
// same id. Callers must treat null as nothing to change.
MindPolicySet *MindComponentMenu::livePolicy() const {
  const std::shared_ptr<ComponentData> node = node_.lock();
  if (!node || !policy_ || !policy_->isInitialized() || policy_->component(nodeId_) != node.get()) return nullptr;
  return policy_.data();
}

void MindComponentMenu::paintStateIcons() {
  paintTextToggles(bold_, style_.textBold, alignments_, style_.textAlignment, colors().onError, colors().onSurface);
}

void MindComponentMenu::onPressed(bool isLink) {
  // Repainted before the check, so the icons follow style_ even when the node is gone and nothing
  // is applied.
  paintStateIcons();
  MindPolicySet *policy = livePolicy();
  if (!policy) return;
  mind_node_style::apply(*policy, nodeId_, style_, isLink, modifyAllRadio_ == 1);
  emit applied();
}

void MindComponentMenu::setModifyAll(int value) {
  // Only the scope of later changes is set here; nothing is applied until another control is used.
  modifyAllRadio_ = value;
  if (toasts_)
    toasts_->warning(value == 1 ? QStringLiteral("后续操作将影响所有同级主题") : QStringLiteral("后续操作仅影响本主题"));
}

// The member pointer says which colour of style_ the answer is written to, so one function serves
// the text, fill, border and line buttons.
void MindComponentMenu::pickColor(QRgb current, QRgb MindNodeStyle::*field, bool isLink) {
  if (!dialogs_) return;
  dialogs_->color(QColor::fromRgba(current), this, [this, field, isLink](std::optional<QColor> picked) {
    // Emitted on cancel as well, before the answer is looked at, so a listener hears of every
    // close.
    emit dialogClosed();
    if (!picked) return;
    style_.*field = picked->rgba();
    onPressed(isLink);
  });
}

void MindComponentMenu::pickBranchColor() {
  if (!dialogs_) return;
  dialogs_->specificColor(QColor::fromRgba(style_.themeColor), this, [this](std::optional<QColor> tint) {
    emit dialogClosed();
    // The dialog returns a tint, which is turned into the index of its colour pair. A cancelled
    // dialog or an unknown tint gives no index, and the branch stays as it is.
    const std::optional<int> pair = tint ? ColorDialogSpecific::indexOfTint(tint->rgba()) : std::nullopt;
    // Looked up when the dialog answers, not when it opens, because the node may have been removed
    // in between.
    MindPolicySet *policy = livePolicy();
    if (!pair || !policy) return;
    mind_node_style::applyBranchColor(*policy, nodeId_, style_, *pair);
    paintStateIcons();
    emit applied();
  });
}
