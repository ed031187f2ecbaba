#pragma once
#include "ui_kit/app_context.h"
#include "widgets/nav_look.h"

#include <QPointer>
#include <QWidget>

class HomeActions;

// The recycle-bin entry pinned near the bottom of the panel.
class RecycleItem : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 36;
  RecycleItem(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);
  void setLook(const NavLook &look);
  void refresh();
  bool hoveredFlag() const { return hovered_; }
  QRect clearButtonRect() const;
  QRect recycleButtonRect() const;
  // Tapping the entry: the bin's list, its newest note opened.
  void open();
  // The clear button: asks, then empties the bin.
  void askClear();

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  AppContext context_;
  QPointer<HomeActions> actions_;
  NavLook look_;
  bool hovered_ = false;
};
