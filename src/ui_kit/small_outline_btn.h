// SmallOutlineBtn: the small outlined text button of dialogs and pages. A
// painted button of a fixed size: a 1-pixel border in every state, corners of
// radius 6, padding 2, the caption centred with letter spacing 1.2, and a tint
// while hovered or pressed. A click anywhere inside runs the tap callback.
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <functional>

class SmallOutlineBtn : public QAbstractButton {
  Q_OBJECT
public:
  struct Style {
    int width = 60, height = 29;
    QString text;
    double fontSize = 14;
    QColor textColor = Qt::black;
    int fontWeight = 400;
    QColor borderColor = Qt::black;
    QColor fillColor = Qt::transparent;
    bool operator==(const Style &) const = default;
  };
  SmallOutlineBtn(const Style &style, std::function<void()> onTap, QWidget *parent = nullptr);

  const Style &style() const { return style_; }
  // A new look in place (size, caption, colours); repaints when it differs.
  void setLook(const Style &style);
  QSize sizeHint() const override { return {style_.width, style_.height}; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

private:
  void applyStyle();

  Style style_;
  std::function<void()> onTap_;
  bool hovered_ = false;
};
