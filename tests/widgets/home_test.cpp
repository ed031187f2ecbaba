// The home window over a real store in a temporary data folder: measures,
// time labels, the note list and the note actions.
#include "home_fixture.h"
#include "dataMachine/note_services.h"
#include "editor/editor_machine.h"
#include "pages/home_page.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/menu_drawer.h"
#include "widgets/note_list.h"
#include "widgets/top_bar.h"
#include "base/job.h"

#include <QScopeGuard>
#include <future>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include "ui_kit/app_bar_search.h"
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStackedWidget>
#include <QTest>

TEST(NoteListTime, LabelsFollowTheRulesAtEveryBoundary) {
  const qint64 now = 1'700'000'000'000LL;
  const qint64 s = 1000, m = 60 * s, h = 60 * m, d = 24 * h;
  struct Case {
    qint64 ago;
    QString label;
  } cases[] = {
      {500, "刚刚"},         {s, "1秒"},
      {59'900, "59秒"},      {60 * s, "1分"},
      {59 * m, "59分"},      {h, "  1\n小时"},
      {9 * h + 59 * m, "  9\n小时"}, {10 * h, " 10\n小时"},
      {d, "1天"},            {29 * d, "29天"},
      {30 * d, "  1\n个月"}, {360 * d, "  12\n个月"},
      {-5 * m, "刚刚"},      {0, "刚刚"},
  };
  for (const Case &c : cases) EXPECT_EQ(note_list::toTime(now - c.ago, now), c.label) << c.ago;
  // Beyond 360 days: the local date without leading zeros.
  const qint64 t = QDateTime(QDate(2021, 5, 7), QTime(12, 0)).toMSecsSinceEpoch();
  EXPECT_EQ(note_list::toTime(t, t + 360 * d + 1), "2021.5.7");
  // Damaged times give a short label and never overflow.
  for (qint64 bad : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), qint64(0)}) {
    const QString label = note_list::toTime(bad, now);
    EXPECT_FALSE(label.isEmpty());
    EXPECT_LT(label.size(), 16) << label.toStdString();
  }
}

TEST(HomeMeasures, EditorWidthByColumnSwitches) {
  struct Case {
    bool showMenu;
    int bar, width;
  } cases[] = {{true, 2, 727}, {true, 1, 959}, {false, 2, 927}, {false, 1, 1159}};
  for (const Case &c : cases) EXPECT_EQ(HomePage::editorWidth(1160, c.showMenu, c.bar), c.width);
}

namespace {
SearchRow entry(const char *id, const char *title, qint64 t, bool secret = false) {
  return {id, title, "s", secret, t};
}

// What a model announced: resets, moves and the rows of each dataChanged.
struct Announced {
  int resets = 0, moves = 0;
  QList<QPair<int, int>> changed;
  explicit Announced(NoteListModel &model) {
    QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { ++moves; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex &a, const QModelIndex &b) { changed.append({a.row(), b.row()}); });
  }
};
}  // namespace

TEST_F(Home, TimeLabelsArePaintedInsideTheirColumnAndRepaintedWhileOpen) {
  ListDrawer::labelRefreshMs() = 50;
  open();
  ListDrawer::labelRefreshMs() = 60000;
  NoteRowDelegate *delegate = list()->rowDelegate();
  const QFont font = delegate->look().timeFont;
  const int column = NoteRowDelegate::kTime - 4;
  struct Case {
    QString label;
    QStringList lines;  // empty: only checked to fit
  } cases[] = {
      {"2025.11.10", {"2025.", "11.10"}},
      {"  1\n个月", {"  1", "个月"}},
      {"刚刚", {"刚刚"}},
      {"  12\n个月", {"  12", "个月"}},
      {"1234567", {}},
  };
  for (const Case &c : cases) {
    const note_list::FittedLabel fitted = note_list::fitTimeLabel(c.label, font, column);
    if (!c.lines.isEmpty()) {
      EXPECT_EQ(fitted.lines, c.lines) << c.label.toStdString();
    }
    EXPECT_EQ(fitted.lines.join(""), QString(c.label).remove('\n'));
    EXPECT_GE(fitted.font.pixelSize(), 8);
    const QFontMetrics metrics(fitted.font);
    for (const QString &line : fitted.lines) EXPECT_LE(metrics.horizontalAdvance(line), column) << line.toStdString();
  }

  // A date label leaves no ink outside the time column.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  NoteListModel model;
  model.refresh({entry("a", "", now - 400LL * 86400000)}, "", false);
  QImage row(NoteRowDelegate::kRowWidth, NoteRowDelegate::kRowHeight, QImage::Format_ARGB32);
  row.fill(Qt::transparent);
  {
    QPainter p(&row);
    QStyleOptionViewItem option;
    option.rect = row.rect();
    delegate->paint(&p, option, model.index(0));
  }
  auto inkIn = [&](int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      for (int y = 0; y < row.height(); ++y)
        if (qAlpha(row.pixel(x, y)) > 0) return true;
    return false;
  };
  EXPECT_TRUE(inkIn(NoteRowDelegate::kBar, NoteRowDelegate::kBar + NoteRowDelegate::kTime));
  EXPECT_FALSE(inkIn(0, NoteRowDelegate::kBar + 3));
  EXPECT_FALSE(inkIn(NoteRowDelegate::kBar + NoteRowDelegate::kTime, NoteRowDelegate::kBar + NoteRowDelegate::kTime + 4));

  // The shown labels age: the list paints itself again without any change.
  int paints = 0;
  struct PaintCounter : QObject {
    int *count;
    explicit PaintCounter(int *c) : count(c) {}
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter(&paints);
  list()->viewport()->installEventFilter(&counter);
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints >= 2; }, 30000));
  list()->viewport()->removeEventFilter(&counter);
}

TEST(NoteListModelTest, UpdatesRowsInPlaceMovesToTheTopAndResetsOnNewOrder) {
  NoteListModel model;
  model.refresh({entry("a", "A", 3), entry("b", "", 2, true), entry("c", "C", 1)}, "a", true);
  EXPECT_EQ(model.shownTitle(1), "未命名");
  {
    // A row shows a bounded prefix of a long title.
    NoteListModel longTitle;
    longTitle.refresh({SearchRow{"l", QString(3 << 20, 'x'), "s", false, 1}}, "l", false);
    EXPECT_EQ(longTitle.shownTitle(0), QString(Entity::kShownTitleLength, 'x'));
  }
  EXPECT_EQ(model.shownSummary(1), "*************");
  EXPECT_EQ(model.shownSummary(0), "s");
  Announced heard(model);
  model.refresh({entry("a", "A2", 3), entry("b", "", 2, true), entry("c", "C", 1)}, "a", true);
  EXPECT_EQ(heard.changed, (QList<QPair<int, int>>{{0, 0}}));
  model.refresh({entry("a", "A2", 3), entry("b", "", 2, true), entry("c", "C", 1)}, "a", true);  // nothing changed
  EXPECT_EQ(heard.changed.size(), 1);
  model.refresh({entry("a", "A2", 3), entry("b", "", 2, true), entry("c", "C", 1)}, "a", false);  // the lock lifted
  EXPECT_EQ(model.shownSummary(1), "s");
  EXPECT_EQ(heard.changed.last(), (QPair<int, int>{0, 2}));

  // A saved note goes to the top: one row moves, the others keep their data.
  model.refresh({entry("c", "C2", 4), entry("a", "A2", 3), entry("b", "", 2, true)}, "a", false);
  EXPECT_EQ(heard.moves, 1);
  EXPECT_EQ(heard.resets, 0);
  EXPECT_EQ(model.row(0).title, "C2");
  EXPECT_EQ(heard.changed.last(), (QPair<int, int>{0, 0}));
  for (const char *id : {"c", "a", "b"}) EXPECT_EQ(model.row(model.rowOf(id)).id, id);

  // Any other new order starts over.
  model.refresh({entry("b", "", 2), entry("c", "C2", 4), entry("x", "X", 0)}, "b", false);
  EXPECT_EQ(heard.resets, 1);
  EXPECT_EQ(heard.moves, 1);
  EXPECT_EQ(model.rowOf("x"), 2);
  EXPECT_EQ(model.rowOf("a"), -1);
}

TEST(NoteListModelTest, OneRecordTouchesItsRowAlone) {
  NoteListModel model;
  QList<SearchRow> list{entry("a", "A", 3), entry("b", "B", 2), entry("c", "C", 1)};
  model.refresh(list, "a", true);
  Announced heard(model);
  list[1] = entry("b", "B2", 2);
  EXPECT_TRUE(model.refreshRow(list, "b"));
  EXPECT_EQ(heard.changed, (QList<QPair<int, int>>{{1, 1}}));
  EXPECT_EQ(model.row(1).title, "B2");
  EXPECT_TRUE(model.refreshRow(list, "b"));  // unchanged: nothing announced
  EXPECT_TRUE(model.refreshRow(list, "zz"));  // not listed: nothing to do
  EXPECT_EQ(heard.changed.size(), 1);
  // The list changed under the rows: the caller has to compare every row.
  list.removeFirst();
  EXPECT_FALSE(model.refreshRow(list, "b"));
  // The open note moves: its old and new rows are repainted.
  model.setLook("c", true);
  EXPECT_EQ(heard.changed.mid(1), (QList<QPair<int, int>>{{0, 0}, {2, 2}}));
  EXPECT_EQ(heard.resets, 0);
}

// The preview reads the character references the stored markdown holds;
// anything else, a reference cut short by the summary's length included,
// shows as written.
TEST(NoteListModelTest, ThePreviewShowsTextNotReferences) {
  const struct {
    QString stored, shown;
  } cases[] = {
      {"a&#96;b&#96;", "a`b`"},
      {"&#x60;code&#X60;", "`code`"},
      {"x &amp; y &lt;z&gt; &quot;q&quot;", "x & y <z> \"q\""},
      {"&#128512;", QStringLiteral("\U0001F600")},
      {"a & b; c &unknown; &#; &#xD800; &#9", "a & b; c &unknown; &#; &#xD800; &#9"},
      {QStringLiteral("标题&#35; 二"), QStringLiteral("标题# 二")},
  };
  NoteListModel model;
  for (const auto &c : cases) {
    model.refresh({{"a", "A", c.stored, false, 1}}, QString(), true);
    EXPECT_EQ(model.shownSummary(0), c.shown) << c.stored.toStdString();
  }
  model.refresh({{"a", "A", "&#96;", true, 1}}, QString(), true);
  EXPECT_EQ(model.shownSummary(0), "*************");
}

TEST_F(Home, ThreeColumnsAndTheEditorMeasures) {
  open();
  HomeView *v = home->view();
  EXPECT_EQ(v->left()->width(), 200);
  EXPECT_EQ(v->centre()->width(), 233);
  EXPECT_EQ(v->right()->width(), 727);
  EXPECT_EQ(editor->geometry().contentWidth, 727);
  EXPECT_EQ(editor->geometry().contentHeight, 676);
  EXPECT_EQ(v->resizeStrips().size(), 4);
  EXPECT_EQ(v->right()->topBar()->height(), 42);
  // Hiding the list animates its column away and stores the switch.
  NoteServices::of(*store).settings().switchBar(1);
  settle();
  EXPECT_EQ(editor->geometry().contentWidth, 959);
  EXPECT_TRUE(v->centre()->isAnimating() || v->centre()->currentWidth() == 0);
  QTRY_COMPARE_WITH_TIMEOUT(v->centre()->currentWidth(), 0, 30000);
  EXPECT_EQ(v->centre()->list(), nullptr);
  // The controller's width comes from the table; the column is 1 wider.
  EXPECT_EQ(v->right()->width(), 960);
  EXPECT_EQ(readJson("db.json")["bar"], 1);
}

TEST_F(Home, ClickingARowOpensItsNote) {
  open();
  ASSERT_GE(list()->listModel()->rowCount(), 2);
  const QString other = list()->listModel()->row(1).id == store->state().curEntityId ? list()->listModel()->row(0).id
                                                                               : list()->listModel()->row(1).id;
  clickRow(rowOf(other));
  EXPECT_EQ(store->state().curEntityId, other);
  EXPECT_FALSE(editor->note().isInit);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::editor);
  EXPECT_FALSE(home->view()->right()->editor()->isLoadingShown());
  EXPECT_TRUE(list()->listModel()->data(list()->listModel()->index(rowOf(other)), NoteListModel::OpenRole).toBool());
}

TEST_F(Home, ALaterChoiceWinsOverANoteStillBeingRead) {
  { auto stored = load(); }  // a stored data folder: only the open note is read at start
  open();
  QStringList unread;
  for (const QString &id : store->state().allNoteList)
    if (!store->getEntityById(id)->isContentLoaded()) unread << id;
  ASSERT_GE(unread.size(), 2);
  const QString first = unread[0], second = unread[1];
  home->actions()->openFromList(first);
  EXPECT_TRUE(editor->note().isInit);  // the loading view
  home->actions()->openFromList(second);
  settle();
  QTRY_VERIFY_WITH_TIMEOUT(home->actions()->pending() == 0, 30000);
  EXPECT_EQ(store->state().curEntityId, second);
  EXPECT_EQ(editor->note().entity, store->state().currentEntity);
  EXPECT_FALSE(home->view()->right()->editor()->isLoadingShown());
  // The first read was dropped, not filed.
  EXPECT_FALSE(store->getEntityById(first)->isContentLoaded());

  // Read ahead, then opened with its layers.
  home->actions()->openFromList(first);
  settle();
  QTRY_VERIFY_WITH_TIMEOUT(home->actions()->pending() == 0, 30000);
  EXPECT_EQ(editor->note().entity, store->getEntityById(first));
  EXPECT_FALSE(home->view()->right()->editor()->isLoadingShown());
}

TEST_F(Home, AnUnreadableNoteShowsTheErrorUnderNewNote) {
  // A stored data folder whose note file went missing since the last run.
  QString victim;
  {
    auto first = load();
    for (const QString &id : first->state().allNoteList)
      if (id != first->state().curEntityId) victim = id;
  }
  ASSERT_FALSE(victim.isEmpty());
  QFile::remove(data + "/entity/" + victim + ".json");
  open();
  ASSERT_GE(rowOf(victim), 0);
  clickRow(rowOf(victim));
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::newNote);
  EXPECT_TRUE(home->view()->right()->errorLabel()->text().startsWith("文件打开异常"));
  // Down to the smallest window the button stays whole and the error is cut inside the column.
  for (const QSize size : {QSize(850, 600), QSize(800, 500)}) {
    window.resize(size);
    home->setGeometry(window.rect());
    home->rebuild();
    settle();
    RightSide *right = home->view()->right();
    const QRect button(right->newNoteButton()->mapTo(right, QPoint()), right->newNoteButton()->size());
    const QRect error(right->errorLabel()->mapTo(right, QPoint()), right->errorLabel()->size());
    EXPECT_TRUE(right->rect().contains(button)) << size.width();
    EXPECT_LE(error.right(), right->width()) << size.width();
    // The error is cut with an ellipsis where the column ends.
    EXPECT_TRUE(right->errorLabel()->text().endsWith(QChar(0x2026))) << size.width();
    EXPECT_LE(right->errorLabel()->fontMetrics().horizontalAdvance(right->errorLabel()->text()), error.width())
        << size.width();
    EXPECT_EQ(window.childAt(right->newNoteButton()->mapTo(&window, right->newNoteButton()->rect().center())),
              right->newNoteButton());
  }
  window.resize(1160, 720);
  home->setGeometry(window.rect());
  home->rebuild();
  settle();
  // Another row still opens.
  clickRow(victim == list()->listModel()->row(0).id ? 1 : 0);
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::editor);
}

// The last note of a stored data folder is read on the note-read worker
// after the store loaded, with the loading view meanwhile; so it is after a
// load of the store again (a sign-in).
TEST_F(Home, TheLastNoteOpensThroughTheNoteReadWorker) {
  QString last;
  {
    auto stored = load();
    last = stored->state().curEntityId;
  }
  open({1160, 720}, false);
  ASSERT_FALSE(last.isEmpty());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      store->init();
      EXPECT_EQ(store->state().currentEntity, nullptr);
      EXPECT_EQ(store->openNoteLeftUnread(), last);
    }
    QTRY_VERIFY_WITH_TIMEOUT(store->state().currentEntity && home->actions()->pending() == 0, 30000);
    settle();
    EXPECT_EQ(store->state().curEntityId, last);
    EXPECT_TRUE(store->state().currentEntity->isContentLoaded());
    EXPECT_EQ(editor->note().entity, store->state().currentEntity);
    EXPECT_FALSE(editor->note().isInit);
    EXPECT_TRUE(store->openNoteLeftUnread().isEmpty());
    EXPECT_FALSE(home->view()->right()->editor()->isLoadingShown());
  }
}

// While the last note is still being read, its row shows as the open one
// and the note area shows its loading view, as for a note opened by a click.
TEST_F(Home, TheLastNoteStillBeingReadIsSelectedWithTheLoadingView) {
  QString last;
  {
    auto stored = load();
    last = stored->state().curEntityId;
  }
  ASSERT_FALSE(last.isEmpty());
  // Both note-read workers wait until released: the read of the last note queues.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  for (int i = 0; i < 2; ++i) jobs::start({.pool = jobs::Pool::noteRead}, [gate](jobs::Job &) { gate.wait(); });
  auto released = qScopeGuard([&] { release.set_value(); });
  open({1160, 720}, false, false);
  ASSERT_TRUE(testenv::runQueued());
  ASSERT_EQ(store->openNoteLeftUnread(), last);
  NoteListModel *model = list()->listModel();
  ASSERT_TRUE(waitFor([&] { return model->openId() == last; }));
  EXPECT_TRUE(model->index(model->rowOf(last)).data(NoteListModel::OpenRole).toBool());
  RightSide *right = home->view()->right();
  EXPECT_EQ(right->body(), RightSide::Body::editor);
  EXPECT_TRUE(right->editor()->isVisible());
  EXPECT_TRUE(right->editor()->isLoadingShown());
  EXPECT_EQ(right->editor()->loadingText(), "  加载中...");
  released.dismiss();
  release.set_value();
  ASSERT_TRUE(waitFor([&] { return store->state().currentEntity && home->actions()->pending() == 0; }, 20000));
  settle();
  EXPECT_EQ(model->openId(), last);
  EXPECT_FALSE(right->editor()->isLoadingShown());
}

// A last note whose file went missing: the error shows once the read is
// in, the list still works and nothing is written.
TEST_F(Home, AMissingLastNoteShowsTheErrorAndWritesNothing) {
  QString last;
  {
    auto stored = loadWritten();
    last = stored->state().curEntityId;
  }
  QFile::remove(data + "/entity/" + last + ".json");
  const QByteArray index = read("db.json");
  open({1160, 720}, false);
  QTRY_VERIFY_WITH_TIMEOUT(home->actions()->pending() == 0 && store->openNoteLeftUnread().isEmpty(), 30000);
  settle();
  EXPECT_EQ(store->state().currentEntity, nullptr);
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::newNote);
  EXPECT_TRUE(home->view()->right()->errorLabel()->text().startsWith("文件打开异常"));
  EXPECT_EQ(read("db.json"), index);
  EXPECT_FALSE(QFile::exists(data + "/entity/" + last + ".json"));
  clickRow(last == list()->listModel()->row(0).id ? 1 : 0);
  EXPECT_TRUE(store->state().currentEntity);
}

TEST_F(Home, DeletingTheLastLiveNoteLeavesTheNewNoteView) {
  open();
  while (!store->state().allNoteList.isEmpty()) {
    const QString id = store->state().curEntityId.isEmpty() ? store->state().allNoteList.first() : store->state().curEntityId;
    ConstEntityPtr e = store->getEntityById(id);
    ASSERT_TRUE(e);
    if (!e->children.isEmpty()) {
      home->actions()->deleteNote(id);
      ASSERT_FALSE(dialogs.requests.isEmpty());
      EXPECT_EQ(dialogs.requests.last().title, "删除确认");
      dialogs.requests.last().onConfirm(true);
    } else {
      home->actions()->deleteNote(id);
    }
    settle();
  }
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::newNote);
  EXPECT_EQ(list()->emptyLabel()->isVisible(), true);
  EXPECT_EQ(list()->emptyLabel()->text(), "没有找到符合条件的笔记");
  // "新建笔记" makes a note and shows it at once.
  QTest::mouseClick(home->view()->right()->newNoteButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(home->view()->right()->body(), RightSide::Body::editor);
  EXPECT_FALSE(editor->note().isInit);
}

TEST_F(Home, RowMenuDependsOnTheBinAndCopiesTheLink) {
  open();
  const QString id = store->state().curEntityId;
  const auto live = list()->menuItems(id);
  ASSERT_EQ(live.size(), 3);
  EXPECT_EQ(live[0].second, " 子笔记");
  EXPECT_EQ(live[2].second, " 复制笔记链接(仅内部链接用)");
  list()->runMenu(id, "link");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[" + store->getEntityById(id)->title + "](korvane://" + id + ")");
  ASSERT_FALSE(toasts.shown.isEmpty());
  EXPECT_EQ(toasts.shown.last().text, "链接已复制到粘贴板");
  EXPECT_EQ(HomeActions::noteLink("x", ""), "[](korvane://x)");
  store->deleteEntity(store->getEntityById(id), false);  // into the bin
  const auto bin = list()->menuItems(id);
  ASSERT_EQ(bin.size(), 2);
  EXPECT_EQ(bin[0].second, " 还原笔记");
  EXPECT_EQ(bin[1].second, " 永久删除");
}

TEST_F(Home, TheBinOpensItsFirstNoteOnItsPage) {
  open();
  const QString id = store->state().curEntityId;
  store->deleteEntity(store->getEntityById(id), false);  // into the bin
  settle();
  ASSERT_EQ(store->state().recycleList.value(0), id);
  home->actions()->openFromBin(id);
  EXPECT_TRUE(editor->note().isInit);  // the loading view
  settle();
  EXPECT_EQ(store->state().curEntityId, id);
  EXPECT_EQ(editor->note().entity, store->getEntityById(id));
  EXPECT_FALSE(editor->note().isInit);
}

TEST_F(Home, ARecordChangeRepaintsItsRowsAlone) {
  open();
  NoteListModel *model = list()->listModel();
  ASSERT_GE(model->rowCount(), 3);
  Announced heard(*model);

  // The autosave of a note further down moves its row to the top.
  const QString lower = model->row(model->rowCount() - 1).id;
  store->saveEditedEntity(store->state().entityMap.value(lower), {.title = QStringLiteral("saved")});
  settle();
  EXPECT_EQ(heard.moves, 1);
  EXPECT_EQ(heard.resets, 0);
  EXPECT_EQ(model->row(0).id, lower);
  EXPECT_EQ(model->shownTitle(0), "saved");

  // A record change in place: its list row and its navigation row alone.
  FoldList *nav = home->view()->left()->drawer()->list();
  const QString id = model->row(2).id;
  const std::vector<nav::NavRow> navBefore = nav->rows();
  heard.changed.clear();
  store->updateEntity(id, {.title = QStringLiteral("renamed")});
  settle();
  EXPECT_EQ(heard.changed, (QList<QPair<int, int>>{{2, 2}}));
  EXPECT_EQ(heard.resets + heard.moves, 1);
  EXPECT_EQ(model->shownTitle(2), "renamed");
  if (const int row = nav->rowOfNote(id); row >= 0) {
    ASSERT_EQ(nav->rows().size(), navBefore.size());
    EXPECT_EQ(nav->rows()[size_t(row)].text, "renamed");
  }
}

TEST_F(Home, TypingSearchesAndTheHintFollowsTheFilter) {
  open();
  SearchBarController *band = home->view()->centre()->searchBar();
  ASSERT_TRUE(band);
  EXPECT_EQ(band->field()->lineEdit()->placeholderText(), "搜索笔记");
  store->setCurFoldType("FAVOURITE");
  settle();
  EXPECT_EQ(band->field()->lineEdit()->placeholderText(), "收藏");
  QTest::keyClicks(band->field()->lineEdit(), "markdown");
  settle();
  EXPECT_EQ(store->state().curFoldType, "ALL");
  EXPECT_LT(list()->listModel()->rowCount(), store->state().allNoteList.size());
  EXPECT_EQ(band->field()->lineEdit()->placeholderText(), "搜索笔记");
  store->search().clear();  // another view clears the shared search
  settle();
  EXPECT_EQ(list()->listModel()->rowCount(), store->state().allNoteList.size());
}

TEST_F(Home, TheSearchBoxKeepsEveryTypedCharacterWithANoteOpen) {
  open();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // A note opened afresh: the page runs its focus step after every refresh.
  clickRow(0);
  auto *page = qobject_cast<NotePage *>(editor->note().pageObject.data());
  ASSERT_TRUE(page);
  QLineEdit *field = home->view()->centre()->searchBar()->field()->lineEdit();
  QTest::mouseClick(field, Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), field);
  int steps = 0;
  QObject::connect(page, &NotePage::requestsDone, page, [&] { ++steps; });
  for (const char c : QByteArrayLiteral("Windows")) {
    // Typed where the keyboard focus is, one character after each focus step.
    QTest::keyClick(QApplication::focusWidget(), c);
    const int before = steps;
    editor->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps > before; }, 30000));
  }
  EXPECT_EQ(field->text(), "Windows");
  EXPECT_EQ(QApplication::focusWidget(), field);
  // Outside a text field the page takes the focus back, so its keys work.
  field->clearFocus();
  home->view()->right()->bar()->leftGroup().first()->setFocus();
  const int before = steps;
  editor->refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return steps > before; }, 30000));
  EXPECT_TRUE(page->hasFocus() || page->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(Home, TheNoteListScrollsWithTheThinBarOfTheColumns) {
  open({850, 600});
  for (int i = 0; i < 12; ++i) store->addEntity(-1, {.title = QString("n%1").arg(i)});
  store->refresh();
  settle();
  QScrollBar *bar = list()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 30000));
  // 6 wide: the rows' text keeps clear of it.
  EXPECT_LE(bar->width(), 6);
  const int shownRight = list()->viewport()->width();
  EXPECT_GE(shownRight, NoteRowDelegate::kBar + NoteRowDelegate::kTime + NoteRowDelegate::kContent - 6);
}

TEST_F(Home, ReloadRequestsStartOnePendingReload) {
  open();
  // A decryption retry ends with a reload request of the open note.
  bool retried = false;
  NoteServices::of(*store).sync().checkAllNoteDecrypt([&](const QStringList &) { retried = true; });
  ASSERT_TRUE(waitFor([&] { return retried; }));
  for (int i = 0; i < 5; ++i) home->actions()->requestReload();
  EXPECT_EQ(home->actions()->pending(), 1);
  settle();
  QTRY_VERIFY_WITH_TIMEOUT(home->actions()->pending() == 0, 30000);
  EXPECT_FALSE(store->state().changeCurRefresh);
  EXPECT_FALSE(editor->note().isInit);
}

// A query in the search field keeps filtering the list through a delete and
// a restore: the deleted note's row leaves, the restored note comes back
// among the query's rows, and no other note is listed.
TEST_F(Home, TheListKeepsItsQueryThroughDeletesAndRestores) {
  open();
  QStringList apples;
  for (const char *title : {"apple one", "apple two", "pear"}) {
    const QString id = store->addEntity(-1, {.title = title})->id;
    if (QString::fromLatin1(title).startsWith("apple")) apples << id;
  }
  settle();
  QLineEdit *field = home->view()->centre()->searchBar()->field()->lineEdit();
  QTest::keyClicks(field, "apple");
  settle();
  NoteListModel *model = list()->listModel();
  auto listed = [&] {
    QStringList ids;
    for (int i = 0; i < model->rowCount(); ++i) ids << model->row(i).id;
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  QStringList both = apples;
  std::sort(both.begin(), both.end());
  ASSERT_TRUE(waitFor([&] { return listed() == both; }, 20000));
  home->actions()->deleteNote(apples[0]);
  settle();
  EXPECT_EQ(field->text(), "apple");
  EXPECT_EQ(listed(), QStringList{apples[1]});
  EXPECT_EQ(model->rowCount(), store->search().rows().size());
  home->actions()->restore(apples[0]);
  settle();
  EXPECT_EQ(field->text(), "apple");
  ASSERT_TRUE(waitFor([&] { return !store->search().isRunning() && listed() == both; }, 20000));
}
