// The floating card of a note dragged in the navigation panel: the drag
// picture, a folder picture for a note with children, and the title.
#pragma once
#include "ui_kit/app_context.h"

#include <QFont>
#include <QWidget>

class DragCard : public QWidget {
public:
  DragCard(const QString &title, bool folder, const AppContext &c, QWidget *parent);
  QString title() const { return title_; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString title_;
  bool folder_;
  QFont font_;
};
