// The frame shared by the pages over the main window: the page's
// AdaptiveAppBar (back chevron and title) over a body, coloured from the theme
// and restyled when it changes. A page without a bar passes no bar options.
#pragma once
#include "ui_kit/adaptive_app_bar.h"
#include "ui_kit/app_context.h"

#include <QWidget>
#include <optional>

class QLabel;
class QAbstractButton;
class QVBoxLayout;

class PageScaffold : public QWidget {
  Q_OBJECT
public:
  // bar: the app bar's options, or none for a page without a bar.
  PageScaffold(const AppContext &context, const QString &title, std::optional<AdaptiveAppBar::Options> bar,
               QWidget *parent = nullptr);

  QVBoxLayout *body() const { return body_; }
  AdaptiveAppBar *appBar() const { return bar_; }
  QLabel *titleLabel() const;
  QAbstractButton *backButton() const;
  const AppContext &context() const { return context_; }

protected:
  // Applies the current theme; runs on every theme change. Subclasses that
  // extend it call their own version once at the end of their constructor.
  virtual void applyTheme();
  void resizeEvent(QResizeEvent *event) override;

private:
  AppContext context_;
  AdaptiveAppBar *bar_ = nullptr;
  AppBarShadow *shadow_ = nullptr;
  QVBoxLayout *body_ = nullptr;
};
