// Contrast measured from rendered pixels, in the light and the dark theme:
// every text at least 4.5:1 and every line, stroke and outline at least 3:1
// against what is drawn under it, whichever theme it was made in. On either
// page an ink that would vanish shows with another lightness, its hue kept;
// what stands out shows as stored.
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_editor_context.h"
#include "diagram_editor/canvas_context/link_data.h"
#include "diagram_editor/widget/canvas_theme.h"
#include "diagram_editor/widget/diagram_editor.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "drawing_board/paint_content.h"
#include "drawing_board/painter_tool.h"
#include "flow_editor/data/flow_component_data.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/component_text.h"
#include "note_page/search_bar_note.h"
#include "rich_editor/view/editor_view.h"
#include "rich_editor/view/table/editable.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/theme.h"
#include "utils/color_convert.h"
#include "support/image_contrast.h"

#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

double measured(const QImage &image, QRect area) { return testenv::strongestContrast(image, area); }

apptheme::AppTheme themeOf(bool dark) {
  return dark ? apptheme::themeDark(QColor::fromRgba(0xFF448AFF), QStringLiteral("msyh"), 16)
              : apptheme::themeLight(QStringLiteral("def"), QColor::fromRgba(0xFF212121), QStringLiteral("msyh"), 16);
}

struct Shot {
  QImage image;
  QRect area;
};

// A dialog over a host in the theme's palette; `pick` names the widget measured.
Shot dialogShot(bool dark, const std::function<void(DialogOverlay &, QWidget &)> &open,
                const std::function<QWidget *(QWidget &layer)> &pick) {
  ThemeHolder theme;
  theme.setTheme(themeOf(dark));
  QWidget host;
  host.resize(640, 480);
  host.setPalette(apptheme::toPalette(theme.current()));
  host.show();
  DialogOverlay dialogs(&host);
  dialogs.setTheme(&theme);
  open(dialogs, host);
  QWidget *layer = dialogs.topLayer();
  if (!layer || !QTest::qWaitForWindowExposed(&host)) return {};
  QWidget *w = pick(*layer);
  if (!w) return {};
  return {host.grab().toImage().convertToFormat(QImage::Format_RGB32), QRect(w->mapTo(&host, QPoint()), w->size())};
}

// One stroke of `ink` across a page of the theme.
Shot strokeShot(bool dark, QRgb ink) {
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(dark ? color_convert::kDarkPage : themeOf(false).pageBackground.rgb());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  StraightLine line(StrokePaint{QColor::fromRgba(ink), 3}, QPointF(10, 20), QPointF(110, 20));
  painter_tool::paintContent(p, line, false, QRectF(), dark);
  p.end();
  return {image, QRect(0, 10, 120, 20)};
}

// A flowchart with a shape (fill, border and text as stored) and a link of
// `ink`, on the canvas over the theme's page.
struct FlowShot {
  QImage image;
  QRect outline, text, link;
};
// `editing`: the shape is selected as a tap selects it, its text field open
// over it (with an empty text its hint shows).
FlowShot flowShot(bool dark, QRgb fill, QRgb ink, const QString &label = QStringLiteral("流程 Step"),
                  bool editing = false) {
  FlowPolicySet policy;
  DiagramEditorContext context(policy);
  policy.canvasWriter().state->setEditorType(QStringLiteral("FlowChart"));
  auto record = std::make_unique<FlowComponentData>(fill, ink, ink, label);
  auto shape = std::make_shared<ComponentData>(std::move(record), QSizeF(10, 10), QSizeF(120, 60), QStringLiteral("rect"));
  shape->id = QStringLiteral("s");
  shape->position = QPointF(20, 20);
  context.canvasModel().addComponent(shape);
  LinkStyle style;
  style.lineWidth = 2;
  style.color = ink;
  auto link = std::make_shared<LinkData>(QStringLiteral("l"), QList<QPointF>{{20, 150}, {260, 150}}, style, std::nullopt,
                                         QString(), std::nullopt, QString(), QStringLiteral("free"));
  DiagramData data;
  data.links.push_back(link);
  context.canvasModel().putLoaded(std::move(data));
  DiagramEditor editor(context);
  editor.resize(300, 200);
  CanvasTheme theme = CanvasTheme::from(themeOf(dark));
  editor.canvas()->setTheme(theme);
  if (editing) {
    policy.showComponentOption(shape->id);
    policy.highlightComponent(shape->id);
    (new flow::ComponentText(policy, shape, editor.canvas()))->setGeometry(20, 20, 120, 60);
  }
  editor.show();
  editor.canvas()->flush();
  QImage image(editor.size(), QImage::Format_RGB32);
  image.fill(dark ? color_convert::kDarkPage : themeOf(false).pageBackground.rgb());
  editor.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return {image, QRect(10, 30, 16, 30), QRect(30, 35, 100, 30), QRect(40, 140, 100, 20)};
}

// A table of the text layer, its header row off, in the editor of the theme.
struct TableShot {
  QImage image;
  QRect cell;
};
TableShot tableShot(bool dark) {
  EditorView view;
  view.resize(400, 160);
  view.setTheme(dark ? EditorTheme::darkTheme() : EditorTheme::light());
  auto *table = new Editable(&view);
  table->setInputs({TableNode::create(QStringLiteral("t"), {{QStringLiteral("名称 Name"), QStringLiteral("3")}}, std::nullopt, false),
                    150});
  table->setGeometry(0, 0, 400, 120);
  view.show();
  const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  return {image, table->cellRect(0, 0).toAlignedRect().adjusted(2, 2, -2, -2)};
}

// The find bar's empty search field (its hint) in the theme's
// colours, over a page whose palette is the light default.
Shot findShot(bool dark) {
  const apptheme::AppTheme t = themeOf(dark);
  QWidget host;
  host.resize(300, 120);
  auto *bar = new SearchBarNote(nullptr, nullptr, &host);
  bar->setColors({t.colorScheme.secondary, t.colorScheme.onSecondary, t.colorScheme.surface, t.colorScheme.outline});
  host.show();
  AppBarSearch *field = bar->searchField();
  QWidget *edit = field->lineEdit();
  // Clear of the field's light border.
  const QRect inside = QRect(field->mapTo(&host, QPoint()), field->size()).adjusted(5, 5, -5, -5);
  return {host.grab().toImage().convertToFormat(QImage::Format_RGB32),
          QRect(edit->mapTo(&host, QPoint()), edit->size()).intersected(inside)};
}

}  // namespace

TEST(Contrast, TextsAndLinesStandOutInBothThemes) {
  const auto option = [](QWidget &layer) -> QWidget * {
    for (QPushButton *b : layer.findChildren<QPushButton *>(QStringLiteral("dialogOption")))
      if (b->text().contains(QStringLiteral("深色"))) return b;
    return nullptr;
  };
  const auto message = [](QWidget &layer) { return layer.findChild<QLabel *>(QStringLiteral("dialogText")); };
  const auto chooser = [](DialogOverlay &d, QWidget &host) {
    d.choose(QStringLiteral("请选择主题模式"), {QStringLiteral("跟随系统"), QStringLiteral("浅色"), QStringLiteral("深色")}, 0,
             &host, [](std::optional<int>) {});
  };
  const auto confirm = [](DialogOverlay &d, QWidget &host) {
    d.confirm(QStringLiteral("删除确认"), QStringLiteral("确认继续操作吗?"), &host, [](bool) {});
  };
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const FlowShot black = flowShot(dark, 0x00FFFFFF, 0xFF000000);
    const FlowShot white = flowShot(dark, 0xFFFFFFFF, 0xFF000000);
    const FlowShot pale = flowShot(dark, 0x00000000, 0xFFFFFFFF);
    const TableShot table = tableShot(dark);
    const FlowShot empty = flowShot(dark, 0x00FFFFFF, 0xFF000000, QString(), true);
    // Selected with typed text: a shape made in the light theme (white fill,
    // black inks) and one made in the dark theme (its page's fill, white inks).
    const FlowShot lightMade = flowShot(dark, 0xFFFFFFFF, 0xFF000000, QStringLiteral("输入 typed"), true);
    const FlowShot darkMade = flowShot(dark, 0xFF1E1E1E, 0xFFFFFFFF, QStringLiteral("输入 typed"), true);
    const FlowShot darkMadeClear = flowShot(dark, 0x00FFFFFF, 0xFFFFFFFF, QStringLiteral("输入 typed"), true);
    // Colours stored as texts that are not colours read as one dark grey, for the fill and the ink alike.
    const QRgb notAColour = color_convert::stringToColor(QStringLiteral("notacolour")).rgba();
    const FlowShot unreadable = flowShot(dark, notAColour, color_convert::stringToColor(QStringLiteral("-1")).rgba());
    const struct {
      const char *what;
      Shot shot;
      double least;
      bool darkOnly = false;
    } cases[] = {
        {"choice dialog option", dialogShot(dark, chooser, option), 4.5},
        {"confirmation text", dialogShot(dark, confirm, message), 4.5},
        {"black stroke", strokeShot(dark, 0xFF000000), 3},
        {"white stroke", strokeShot(dark, 0xFFFFFFFF), 3},
        {"dark blue stroke", strokeShot(dark, 0xFF0D2A6B), 3},
        {"flowchart shape outline, black", {black.image, black.outline}, 3},
        {"flowchart shape text, black without fill", {black.image, black.text}, 4.5},
        {"flowchart black link", {black.image, black.link}, 3},
        {"flowchart shape text, black on a white fill", {white.image, white.text}, 4.5},
        {"flowchart shape text, white without fill", {pale.image, pale.text}, 4.5},
        {"flowchart white shape outline", {pale.image, pale.outline}, 3},
        {"flowchart white link", {pale.image, pale.link}, 3},
        {"flowchart shape text field's hint", {empty.image, empty.text}, 4.5, true},
        {"selected light-made shape, typed text", {lightMade.image, lightMade.text}, 4.5},
        {"selected dark-made shape, typed text", {darkMade.image, darkMade.text}, 4.5},
        {"selected dark-made shape without fill, typed text", {darkMadeClear.image, darkMadeClear.text}, 4.5},
        {"shape text of colours that are not colours", {unreadable.image, unreadable.text}, 4.5},
        {"link of a colour that is not a colour", {unreadable.image, unreadable.link}, 3},
        {"table cell text", {table.image, table.cell}, 4.5},
        // The light theme keeps its half-tone hint.
        {"find bar hint", findShot(dark), 4.5, true},
    };
    for (const auto &c : cases) {
      if (c.darkOnly && !dark) continue;
      ASSERT_FALSE(c.shot.image.isNull()) << c.what;
      EXPECT_GE(measured(c.shot.image, c.shot.area), c.least) << c.what;
    }
  }
}

// Each page turns only what would vanish on it: the light page a white ink
// made on the dark one, the dark page a black one.
TEST(Contrast, StoredInksChangeOnlyWhereTheyWouldVanish) {
  const QColor page = QColor::fromRgba(color_convert::kDarkPage);
  EXPECT_EQ(color_convert::shownOn(Qt::black, page, 3).rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(color_convert::shownOn(Qt::white, QColor::fromRgba(color_convert::kLightPage), 3).rgba(), 0xFF000000u);
  EXPECT_EQ(color_convert::shownOn(QColor::fromRgba(0xFFE53935), page, 3).rgba(), 0xFFE53935u);
  const QColor navy = color_convert::shownOn(QColor::fromRgba(0x800D2A6B), page, 3);
  EXPECT_GE(color_convert::contrast(navy, page), 3);
  EXPECT_EQ(navy.alpha(), 0x80);
  EXPECT_EQ(strokeShot(false, 0xFF000000).image.pixel(60, 20) | 0xFF000000u, 0xFF000000u);
  EXPECT_EQ(strokeShot(false, 0xFFFFFFFF).image.pixel(60, 20) | 0xFF000000u, 0xFF000000u);
  EXPECT_EQ(strokeShot(true, 0xFFFFFFFF).image.pixel(60, 20) | 0xFF000000u, 0xFFFFFFFFu);
  // An ink that fails only changes its lightness: hue and saturation stay.
  for (const QRgb stored : {0xFFFF0000u, 0xFF0D2A6Bu, 0xFF8E24AAu, 0xFF2E7D32u}) {
    const QColor ink = QColor::fromRgba(stored);
    const QColor text = color_convert::shownOn(ink, page, 4.5);
    EXPECT_GE(color_convert::contrast(text, page), 4.5) << ink.name().toStdString();
    EXPECT_NEAR(text.hslHueF(), ink.hslHueF(), 0.01) << ink.name().toStdString();
    EXPECT_NEAR(text.hslSaturationF(), ink.hslSaturationF(), 0.02) << ink.name().toStdString();
  }
  // Drawn: a red text on the dark page reads red, and a white text on a blue node (which the
  // dark page does not change) stays white, as in the light theme.
  auto mostDistinct = [](const FlowShot &shot, QRgb under) {
    QColor best = QColor::fromRgb(under);
    for (int y = shot.text.top(); y <= shot.text.bottom(); ++y)
      for (int x = shot.text.left(); x <= shot.text.right(); ++x) {
        const QColor px = QColor::fromRgb(shot.image.pixel(x, y));
        if (color_convert::contrast(px, QColor::fromRgb(under)) > color_convert::contrast(best, QColor::fromRgb(under))) best = px;
      }
    return best;
  };
  const QColor red = mostDistinct(flowShot(true, 0x00FFFFFF, 0xFFFF0000), color_convert::kDarkPage);
  EXPECT_TRUE(red.hslHue() <= 10 || red.hslHue() >= 350) << red.name().toStdString();
  EXPECT_GT(red.hslSaturation(), 150) << red.name().toStdString();
  const QColor onBlue = mostDistinct(flowShot(true, 0xFF2196F3, 0xFFFFFFFF), 0xFF2196F3);
  EXPECT_GT(onBlue.lightness(), 240) << onBlue.name().toStdString();
  // A white shape fill and a table cell stay white in the light theme and
  // follow the dark page in the dark one.
  for (const bool dark : {false, true}) {
    const FlowShot white = flowShot(dark, 0xFFFFFFFF, 0xFF000000);
    const TableShot table = tableShot(dark);
    for (const QRgb inside : {white.image.pixel(white.text.right() - 4, white.text.bottom() - 2),
                              table.image.pixel(table.cell.right() - 2, table.cell.bottom() - 2)}) {
      if (dark) EXPECT_LT(QColor::fromRgb(inside).lightness(), 80) << dark;
      else EXPECT_EQ(inside | 0xFF000000u, 0xFFFFFFFFu);
    }
  }
}
