// AppStyle: the application's widget style, Fusion with the round and square
// check marks of radio buttons and check boxes drawn from the widget's palette
// so that they stand out in both themes: an unmarked one's ring mixes the
// text colour into the window's (Fusion darkens the window colour, which
// vanishes on a dark window), the mark is the text colour.
#pragma once
#include <QProxyStyle>

class AppStyle : public QProxyStyle {
  Q_OBJECT
public:
  AppStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
  // The ring's colour on `palette` (the disabled group for a disabled control).
  static QColor ringColor(const QPalette &palette, bool enabled);
};
