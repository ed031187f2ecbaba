// The shortcut list: the header, every tool with its key and markdown form,
// undo and redo last, fixed colours that stay in every theme.
#include "settings/key_map_page.h"
#include "settings/key_map_row.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"

#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
struct KeyMapTest : ::testing::Test {
  QStackedWidget stack;
  // Built from the stack's address, so the stack has to be declared first.
  Router router{&stack};
  ThemeHolder theme;
  AppContext context;
  KeyMapPage *page = nullptr;
  void SetUp() override {
    context.router = &router;
    context.theme = &theme;
    router.addRoute("/", [] { return new QWidget; });
    router.addRoute("/keymap", [this] { return new KeyMapPage(context, false); });
    router.pushNamed("/");
    // The two pushes leave a page below the list for the back button to return to.
    router.pushNamed("/keymap");
    page = qobject_cast<KeyMapPage *>(router.currentPage());
    // A fatal failure here keeps googletest from running the test body, which uses page unchecked.
    ASSERT_TRUE(page);
  }
  // Gives the first row with this name, or null when there is none. The tests use the result
  // unchecked, so the names they pass must be in the tool list.
  const KeyMapRow *rowNamed(const QString &name) const {
    for (const KeyMapRow *r : page->rows())
      if (r->entry().name == name) return r;
    return nullptr;
  }
};
}  // namespace

TEST_F(KeyMapTest, ListsEveryToolThenUndoAndRedo) {
  EXPECT_EQ(page->titleLabel()->text(), "快捷键和Markdown语法");
  EXPECT_EQ(page->header()->texts(),
            QStringList({"功能", "    :   ", "快捷键", "    |   ", "markdown语法", " "}));
  const QList<KeyMapRow *> &rows = page->rows();
  // Fatal, because the loop and the indexes from the end rely on this size. The two extra rows are
  // undo and redo.
  ASSERT_EQ(rows.size(), tools::toolList().size() + 2);
  for (int i = 0; i < tools::toolList().size(); ++i) EXPECT_EQ(rows[i]->entry(), tools::toolList()[i]);
  EXPECT_EQ(rows[rows.size() - 2]->texts(), QStringList({"撤回", " : Ctrl + Z "}));
  EXPECT_EQ(rows.last()->texts(), QStringList({"重做", " : Ctrl + Shift + Z "}));
  // Without a markdown form there is no separator; entries sharing a key each show it.
  EXPECT_EQ(rowNamed("清除本行样式")->texts(), QStringList({"清除本行样式", " : Ctrl + R "}));
  EXPECT_EQ(rowNamed("清除文本样式")->texts(), QStringList({"清除文本样式", " : Ctrl + R "}));
  // With a markdown form the second text holds the key, a separating bar and the form. Here the
  // form, |----|, has bars of its own.
  EXPECT_EQ(rowNamed("插入表格")->texts(), QStringList({"插入表格", " : Ctrl + Shift + T | |----| "}));
  EXPECT_EQ(rowNamed("引用")->texts(), QStringList({"引用", " : Ctrl + Shift + > | > + 空格 "}));
  for (const KeyMapRow *r : rows) {
    EXPECT_EQ(r->size(), QSize(KeyMapRow::kWidth, KeyMapRow::kHeight));
    EXPECT_FALSE(r->icon().isNull()) << r->entry().type.toStdString();
  }
  // Back to the page that opened it.
  page->backButton()->click();
  EXPECT_EQ(router.currentRoute(), "/");
}

TEST_F(KeyMapTest, ThemeChangesRecolourOnlyTheMainTextColour) {
  const QColor red(244, 67, 54), orange(255, 152, 0), lightBlue(3, 169, 244);
  // Reads the colours afresh on each call, so the same list serves before and after the theme
  // change: three tools with fixed colours, then a plain tool and the header.
  auto colours = [&] {
    return QList<QColor>{rowNamed("高亮一")->color(), rowNamed("高亮二")->color(), rowNamed("超链接/笔记")->color(),
                         rowNamed("粗体")->color(), page->header()->color()};
  };
  const QColor lightMain = theme.current().colorScheme.surface;
  EXPECT_EQ(colours(), QList<QColor>({red, orange, lightBlue, lightMain, lightMain}));
  theme.setTheme(apptheme::themeDark(QColor::fromRgba(0xFF212121), "msyh", 16));
  const QColor darkMain = theme.current().colorScheme.surface;
  // If both themes had the same main colour, the next check would pass even for rows that ignored
  // the change.
  ASSERT_NE(darkMain, lightMain);
  EXPECT_EQ(colours(), QList<QColor>({red, orange, lightBlue, darkMain, darkMain}));
  EXPECT_EQ(KeyMapRow::keyColor(), QColor(33, 150, 243));
}
