// The frame shared by pages: a bar with an optional back button and a centred
// title over a body, coloured from the theme and restyled when it changes.
#pragma once
#include "ui_kit/app_context.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

class PageScaffold : public QWidget {
  Q_OBJECT
public:
  PageScaffold(const AppContext &context, const QString &title, bool showBack, QWidget *parent = nullptr);

  QVBoxLayout *body() const { return body_; }
  QLabel *titleLabel() const { return title_; }
  QPushButton *backButton() const { return back_; }
  const AppContext &context() const { return context_; }

protected:
  // Applies the current theme; runs on every theme change. Subclasses that
  // extend it call their own version once at the end of their constructor.
  virtual void applyTheme();

private:
  AppContext context_;
  QWidget *bar_ = nullptr;
  QLabel *title_ = nullptr;
  QPushButton *back_ = nullptr;
  QVBoxLayout *body_ = nullptr;
};
