// FormRow: one row of a form page: a title with a subtitle under it and, at
// the right end, a control of the caller (a switch or an action button). A
// click on the row outside that control emits activated(). The row is
// retained: the page re-texts it in place.
#pragma once
#include <QColor>
#include <QWidget>

class QLabel;

// The texts of form and settings rows.
namespace form_text {
// A plain-text label with its font at that pixel size.
QLabel *label(const QString &text, int pixelSize, QWidget *parent);
// Sets the label's text colour.
void setTextColor(QLabel *l, const QColor &c);
}  // namespace form_text

class FormRow : public QWidget {
  Q_OBJECT
public:
  FormRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

  QString title() const;
  // "" when the row has no subtitle.
  QString subtitle() const;
  void setSubtitle(const QString &subtitle);
  // The control at the right end; the row takes it over.
  void setTrailing(QWidget *control);
  QWidget *trailing() const { return trailing_; }
  // Colours of the title and subtitle.
  void setColors(const QColor &title, const QColor &subtitle);

signals:
  void activated();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  QLabel *title_ = nullptr;
  QLabel *subtitle_ = nullptr;
  QWidget *trailing_ = nullptr;
  bool pressed_ = false;
};
