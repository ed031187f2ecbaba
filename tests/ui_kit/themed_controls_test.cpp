// Controls that open or draw apart from the page follow the theme: a popup
// menu's captions and painted icons, and the ring of an unmarked radio
// button or check box, stand out on what they are drawn over in both themes.
#include "support/image_contrast.h"
#include "ui_kit/app_style.h"
#include "ui_kit/popup_menu.h"
#include "ui_kit/theme.h"

#include <QCheckBox>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
apptheme::AppTheme themeOf(bool dark) {
  return dark ? apptheme::themeDark(QColor::fromRgba(0xFF448AFF), QStringLiteral("msyh"), 16)
              : apptheme::themeLight(QStringLiteral("def"), QColor::fromRgba(0xFF212121), QStringLiteral("msyh"), 16);
}

// A square icon painted in `ink`, as the list's menu paints its own.
QIcon paintedSquare(const QColor &ink) {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(ink, 2));
  p.drawRect(QRectF(4, 4, 16, 16));
  return QIcon(pm);
}
}  // namespace

TEST(ThemedControls, PopupMenusReadInBothThemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const apptheme::AppTheme theme = themeOf(dark);
    // Opened over a window in the other theme's palette: the menu takes none of it.
    QWidget host;
    host.setPalette(apptheme::toPalette(themeOf(!dark)));
    QMenu menu(&host);
    popup_menu::style(&menu, theme, QStringLiteral("min-height: 48px; padding: 0 18px 0 8px;"));
    QAction *action = menu.addAction(paintedSquare(popup_menu::ink(theme)), QStringLiteral("新建笔记 New"));
    menu.addAction(QStringLiteral("删除"));
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = menu.actionGeometry(action);
    // The background is the theme's band.
    EXPECT_EQ(image.pixel(row.right() - 3, row.center().y()) | 0xFF000000u, theme.colorScheme.secondary.rgb() | 0xFF000000u);
    // Icon (the row's left part) and caption (the rest).
    const QRect icon(row.left(), row.top(), 40, row.height()), caption(row.left() + 40, row.top(), row.width() - 40, row.height());
    EXPECT_GE(testenv::strongestContrast(image, icon), 3);
    EXPECT_GE(testenv::strongestContrast(image, caption), 4.5);
    menu.close();
  }
}

TEST(ThemedControls, UnmarkedRadioButtonsAndCheckBoxesStandOut) {
  AppStyle style;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QWidget host;
    QPalette palette = apptheme::toPalette(themeOf(dark));
    // As the mind map's style bar: its band colour under the buttons.
    palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.resize(160, 60);
    auto *radio = new QRadioButton(QStringLiteral("是"), &host);
    auto *box = new QCheckBox(QStringLiteral("同意"), &host);
    radio->move(4, 4);
    box->move(4, 30);
    for (QWidget *w : {static_cast<QWidget *>(radio), static_cast<QWidget *>(box)}) {
      w->setStyle(&style);
      w->adjustSize();
    }
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage image = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const auto &[w, indicator] : {std::pair<QWidget *, QStyle::SubElement>{radio, QStyle::SE_RadioButtonIndicator},
                                       {box, QStyle::SE_CheckBoxIndicator}}) {
      QStyleOptionButton option;
      option.initFrom(w);
      const QRect mark = style.subElementRect(indicator, &option, w).translated(w->mapTo(&host, QPoint()));
      EXPECT_GE(testenv::strongestContrast(image, mark), 3) << w->metaObject()->className();
    }
    EXPECT_GE(color_convert::contrast(AppStyle::ringColor(palette, true), palette.color(QPalette::Window)), 3);
  }
}
