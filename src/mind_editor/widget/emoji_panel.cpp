/*
 * Connects the emoji box's signals to the mind-map policy for one node, which is kept by id rather
 * than by pointer. The policy is held in a QPointer, so a pick or close arriving after its
 * destruction does nothing. The panel raises itself above its sibling widgets whenever it is
 * shown.
 */
#include "mind_editor/widget/emoji_panel.h"

#include "base/connect_guarded.h"
#include "mind_editor/policy/mind_policy_set.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcEmojiPanel, "mind.emoji", QtWarningMsg)

EmojiPanel::EmojiPanel(MindPolicySet &policy, const QString &componentId, QWidget *parent)
    : EmojiBox({.shadow = QColor(0, 0, 0, 31), .shadowOffset = {0, 6}, .closeColor = QColor::fromRgba(0xDE000000)},
               parent),
      policy_(&policy), componentId_(componentId) {
  setObjectName(QStringLiteral("emojiPanel"));
  connectGuarded(this, &EmojiBox::picked, this, lcEmojiPanel, "emoji pick", [this](const QString &text) {
    if (policy_) policy_->putSymbol(componentId_, text);
  });
  connectGuarded(this, &EmojiBox::closeClicked, this, lcEmojiPanel, "emoji panel close", [this] {
    if (policy_) policy_->closeCallBack(componentId_);
  });
}

void EmojiPanel::showEvent(QShowEvent *) { raise(); }
