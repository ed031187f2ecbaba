// The resize corner of a highlighted mind-map node: a transparent 24 x 24
// area over the node's bottom-right corner with a small black square in its
// middle. Dragging it changes the node's width by the horizontal movement
// (never below the node's minimum); the map is laid out after each step.
#pragma once
#include <QPointer>
#include <QWidget>
#include <optional>

class MindPolicySet;

class ResizeCorner : public QWidget {
  Q_OBJECT
public:
  ResizeCorner(MindPolicySet &policy, const QString &componentId, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QPointer<MindPolicySet> policy_;
  QString componentId_;
  // The last pointer point in the parent's coordinates (the corner moves as
  // the node widens).
  std::optional<QPointF> last_;
};
