/*
 * Declares a plain QWidget that borrows its look from the navigation rows without deriving from
 * them, and keeps only a context, the current look and a hover flag.
 */
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/nav_look.h"

#include <QWidget>

// The settings entry: a MenuItem that opens "/settings".
class SettingsItem : public QWidget {
  Q_OBJECT
public:
  SettingsItem(const AppContext &context, QWidget *parent = nullptr);
  void setLook(const NavLook &look);

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  AppContext context_;
  NavLook look_;
  bool hovered_ = false;
};
