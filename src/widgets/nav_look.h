// What the parts of the navigation panel share: the colours and fonts from
// the theme, the generic entry row, the column's pictures and the small
// painting helpers of its rows.
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/nav_model.h"

#include <QColor>
#include <QFont>
#include <QLoggingCategory>
#include <QPixmap>

class QPainter;

Q_DECLARE_LOGGING_CATEGORY(lcNav)

// Colours and fonts of the panel, from the theme.
struct NavLook {
  QColor panel, hover, selected, text, icon;
  QFont entryFont, tagFont, titleFont, smallFont;
  static NavLook from(const AppContext &context);
};

// Painting of a generic entry row (favourites, tag header, "所有笔记", settings):
// 36 px high, inner left margin 6, content box of width - 46, a 40 px trailing slot.
struct MenuItem {
  static constexpr int kHeight = 36;
  static QColor background(const NavLook &look, bool hovered, bool selected);
};

// Pictures of the column (":/assets/images/<name>"), tinted when a colour is
// given, at the screen's pixel ratio.
QPixmap navPicture(const QString &name, const QColor &tint, int size, qreal dpr = 2.0);

namespace nav_paint {

constexpr int kW = nav::kPanelWidth;
inline const QColor kDropColor = QColor::fromRgba(0xFF64DD17);

// The theme's body font at a pixel size, weight and letter spacing.
QFont fontOf(const AppContext &c, int px, QFont::Weight weight, double spacing);
// One line of text, elided at the right, centred vertically in the box.
void drawText(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color);
// A column picture of `size`, centred in the box.
void drawPicture(QPainter &p, const QRect &box, const QString &name, const QColor &tint, int size);

}  // namespace nav_paint

