// AdaptiveAppBar: the bar at the top of every page opened over the main
// window: a back chevron that pops the top route and the page's title, centred.
// 56 pixels high, coloured from the current theme (recoloured at once when the
// theme changes) with the theme's elevation-2 shadow under it.
#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;
class QAbstractButton;
class Router;
class ThemeHolder;

class AdaptiveAppBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 56;

  struct Options {
    // The title stays black with letter spacing 1.0 in every theme (the PDF page).
    bool alwaysBlackTitle = false;
    // The back icon takes only its own width (the shortcut list page).
    bool tightBack = false;
  };
  AdaptiveAppBar(const QString &title, Router *router, ThemeHolder *theme, const Options &options,
                 QWidget *parent = nullptr);
  AdaptiveAppBar(const QString &title, Router *router, ThemeHolder *theme, QWidget *parent = nullptr);

  QLabel *titleLabel() const { return title_; }
  QAbstractButton *backButton() const { return back_; }
  QColor titleColor() const;
  const Options &options() const { return options_; }
  // The shadow is painted under the bar by the page that holds it.
  QColor shadowColor() const;

  void applyTheme();

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void layoutParts();

  QPointer<Router> router_;
  QPointer<ThemeHolder> theme_;
  Options options_;
  QLabel *title_ = nullptr;
  QAbstractButton *back_ = nullptr;
  QColor background_;
};

// The shadow strip of an app bar (elevation 2): a transparent widget that the
// page lays over the top of its body.
class AppBarShadow : public QWidget {
  Q_OBJECT
public:
  explicit AppBarShadow(QWidget *parent = nullptr);
  void setColor(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QColor color_;
};
