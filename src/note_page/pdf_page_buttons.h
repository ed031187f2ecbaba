// PdfPageButtons: the page buttons over a note with a PDF background. A
// column 28 wide (corners of radius 6): the round button "上一页" (arrow up),
// the current page number (12 px, centred in 28 x 28), the round button
// "下一页" (arrow down), with gaps of 2. A press only says which button it was
// (previousPage, nextPage); the page moves the canvas.
#pragma once
#include <QWidget>

class QLabel;
class QToolButton;

class PdfPageButtons : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 28;
  static constexpr int kHeight = 28 * 3 + 2 * 2;

  explicit PdfPageButtons(QWidget *parent = nullptr);

  // Changes only what differs.
  void setPage(int page);
  void setColors(const QColor &fill, const QColor &text);
  QToolButton *previousButton() const { return previous_; }
  QToolButton *nextButton() const { return next_; }
  QString pageText() const;

signals:
  void previousPage();
  void nextPage();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QToolButton *previous_ = nullptr;
  QToolButton *next_ = nullptr;
  QLabel *page_ = nullptr;
  QColor fill_;
};
