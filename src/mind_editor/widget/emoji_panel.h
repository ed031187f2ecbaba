// EmojiPanel: the emoji panel of a mind-map node, an EmojiBox with a light
// shadow 6 px down and a black close glyph. A pick puts the emoji in front of
// the node's text and fits the node's width to it (no layout; a width under
// the node's minimum is refused, the text still changes), then runs the
// policy's close callback; the close button only runs the close callback.
// Both look the node up when they run.
#pragma once
#include "ui_kit/emoji_box.h"

#include <QPointer>

class MindPolicySet;

class EmojiPanel : public EmojiBox {
  Q_OBJECT
public:
  EmojiPanel(MindPolicySet &policy, const QString &componentId, QWidget *parent = nullptr);

protected:
  void showEvent(QShowEvent *event) override;

private:
  QPointer<MindPolicySet> policy_;
  QString componentId_;
};
