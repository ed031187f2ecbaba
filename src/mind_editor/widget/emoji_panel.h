// EmojiPanel: the symbol panel of a mind-map node, 374 x 250 (white, a light
// border, rounded corners, a shadow): a fixed grid of common emoji under the
// note that no emoji was used recently, and a close button. A pick puts the
// emoji in front of the node's text and widens the node (no layout), then
// closes the panel; the close button only closes it. Both look the node up
// when they run.
#pragma once
#include <QPointer>
#include <QWidget>

class MindPolicySet;

class EmojiPanel : public QWidget {
  Q_OBJECT
public:
  EmojiPanel(MindPolicySet &policy, const QString &componentId, QWidget *parent = nullptr);

  // The emoji offered, in grid order.
  static const QStringList &commonEmoji();

protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void pick(const QString &emoji);
  void closePanel();

  QPointer<MindPolicySet> policy_;
  QString componentId_;
};
