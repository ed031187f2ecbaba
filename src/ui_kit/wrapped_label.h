// WrappedLabel: a plain-text label whose lines break between words, else
// anywhere, so a run without a break (a long folder path) never widens it.
// Its preferred width is its text's single-line width up to `preferredWidth`;
// its height follows its width (heightForWidth). Line feeds break lines.
#pragma once
#include <QLabel>

class QTextLayout;

class WrappedLabel : public QLabel {
  Q_OBJECT
public:
  explicit WrappedLabel(const QString &text, int preferredWidth = 440, QWidget *parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // Lays the text out at `width`; the height it takes.
  qreal layOut(QTextLayout &layout, qreal width) const;

  int preferredWidth_;
};
