// The note area of the right column. Until the note page exists this is a
// small stand-in: while the page controller is busy, or the open note's
// content is not loaded, it shows the loading view (a progress circle, 20 of
// space and the store's error text or "  加载中...", centred in a 300 x 100
// box); otherwise a placeholder naming the open note. The note page replaces
// it behind the same name.
#pragma once
#include "ui_kit/app_context.h"

#include <QWidget>

class QLabel;
class QStackedLayout;

// A spinning arc in the theme's primary colour.
class ProgressCircle : public QWidget {
  Q_OBJECT
public:
  explicit ProgressCircle(int size, QWidget *parent = nullptr);
  void setColor(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;
  void timerEvent(QTimerEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  QColor color_{0x44, 0x8A, 0xFF};
  int angle_ = 0;
  int timer_ = 0;
};

class DEditor : public QWidget {
  Q_OBJECT
public:
  explicit DEditor(const AppContext &context, QWidget *parent = nullptr);
  // Whether the loading view is shown.
  bool isLoadingView() const;
  // The text shown: the loading text, or the open note's title in the placeholder.
  QString shownText() const;
  void refresh();

private:
  AppContext context_;
  QStackedLayout *stack_ = nullptr;
  QWidget *loading_ = nullptr;
  QWidget *page_ = nullptr;
  QLabel *loadingText_ = nullptr;
  QLabel *pageTitle_ = nullptr;
  ProgressCircle *spinner_ = nullptr;
};
