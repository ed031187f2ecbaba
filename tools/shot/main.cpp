// korvane-shot: a developer tool (not part of the product) that builds the real
// shell (AppRoot: the same routes, themes and overlays) offscreen on a data
// folder, acts on it as a user would and writes a PNG of the whole window and,
// with --dump, one JSON object describing what is shown.
//
//   korvane-shot [--data DIR] [--route ROUTE] [--size WxH] [--theme light|dark]
//                [--dialog secret] [--type TEXT] [--press ok|cancel|enter]
//                [--click-row N] [--bar TEXT ...] [--expand ID] [--drag ID:TARGET[:child]]
//                [--pick-color '#AARRGGBB'|cancel] [--slider V] [--click TEXT[#N]]
//                [--open-dir PATH|cancel] [--open-file P1[,P2...]|cancel] [--save-to PATH|cancel]
//                [--print-to PATH|cancel] [--fill LABEL=TEXT] [--wait MS]
//                [--out PNG] [--dump]
//
// DIR is the data folder itself (as in korvane-store --data); default the
// program's own. Steps, in this order, after the store has loaded and the
// window is idle: push ROUTE (default "/"), open the dialog, type TEXT as key
// events into the focused field (the search box when no dialog is open), press
// the dialog's button or Enter, click note row N's content and wait until the
// opening is done, run the actions (--bar, --expand, --drag, --pick-color,
// --slider, --click, --fill, --wait, in the order given), wait until idle (deferred store work included), write the PNG
// (default "korvane-shot.png"), print the dump.
// --bar TEXT clicks the top bar's button whose tooltip starts with TEXT, else
// the pen bar's, the open shape picker's or the canvas panel's, else opens
// the tool menu and picks the item whose caption, trimmed, is TEXT; a
// confirmation it opens is answered "确定" (a colour dialog stays open for
// --pick-color). --expand and --drag act on the note tree of the left column
// (nav_shot.h); --pick-color and --slider on the drawing tools (pen_shot.h).
// --click TEXT clicks the visible control of the dialog on top, else of the
// page on top, whose caption, tooltip, option text, accessible name or settings-row title is
// TEXT (TEXT#N: the N-th from the top); --open-dir answers every directory
// dialog of the run (without it they count as cancelled), --open-file every
// open-file dialog (settings_shot.h). The idle wait after a --click covers a
// batch export or import started by it.
// --fill LABEL=TEXT types TEXT over the visible field of the dialog on top,
// else of the page on top, whose label or hint is LABEL; --wait MS lets the
// event loop run MS milliseconds (page_shot.h).
// The dump adds "toasts" and "dialogs" (every one of the run, as first shown),
// "settings" and "keymap" (null unless that page is on top), "page" (the
// fields, buttons and check boxes of the page on top) and "routes" (every
// route shown, in order).
// --save-to answers every save dialog of the run, --print-to every print
// dialog (export_shot.h); the dump's "pdf" describes the PDF page on top.
// Exit codes: 0 done; 2 bad arguments, unknown route, unusable data folder,
// unknown --bar, --click or --fill target or a tree row that is not shown; 3 no idle window within 15 s.
#include "app/app_shell.h"
#include "dataMachine/note_services.h"
#include "app/app_root.h"
#include "app/startup.h"
#include "base/file.h"
#include "base/folder_lock.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "pages/home_page.h"
#include "ui_kit/adaptive_app_bar.h"
#include "ui_kit/app_style.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/router.h"
#include "ui_kit/toast.h"
#include "ui_kit/app_bar_search.h"
#include "note_page/note_area.h"
#include "widgets/home_actions.h"
#include "widgets/home_layout.h"
#include "widgets/note_list.h"
#include "widgets/top_bar.h"
#include "nav_shot.h"
#include "pen_shot.h"
#include "export_shot.h"
#include "page_shot.h"
#include "settings_shot.h"
#include "transfer/transfer_run.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <cstdio>
#include <optional>

namespace {
constexpr int kIdleTimeoutMs = 15000;

struct Args {
  QString data, route = QStringLiteral("/"), theme, dialog, type, press, out = QStringLiteral("korvane-shot.png");
  bool hasType = false;
  int clickRow = -1;
  // Steps after the fixed ones, in the order given: {option, value}.
  QList<std::pair<QString, QString>> actions;
  QSize size{1160, 720};
  bool dump = false;
};

int fail(const QString &msg, int code) {
  std::fprintf(stderr, "korvane-shot: %s\n", qPrintable(msg));
  return code;
}

int usage(const QString &why) {
  std::fprintf(stderr, "korvane-shot: %s\n", qPrintable(why));
  std::fprintf(stderr,
               "usage: korvane-shot [--data DIR] [--route ROUTE] [--size WxH] [--theme light|dark]\n"
               "                    [--dialog secret] [--type TEXT] [--press ok|cancel|enter]\n"
               "                    [--click-row N] [--bar TEXT ...] [--expand ID]\n"
               "                    [--drag ID:TARGET[:child]] [--pick-color '#AARRGGBB'|cancel]\n"
               "                    [--slider V] [--click TEXT[#N]] [--open-dir PATH|cancel]\n"
               "                    [--open-file P1[,P2...]|cancel]\n"
               "                    [--save-to PATH|cancel] [--print-to PATH|cancel]\n"
               "                    [--fill LABEL=TEXT] [--wait MS]\n"
               "                    [--server URL] [--out PNG] [--dump]\n");
  return 2;
}

std::optional<QString> parse(const QStringList &argv, Args &a) {
  for (int i = 1; i < argv.size(); ++i) {
    const QString &k = argv[i];
    if (k == QLatin1String("--dump")) {
      a.dump = true;
      continue;
    }
    if (i + 1 >= argv.size()) return QStringLiteral("%1 needs a value").arg(k);
    const QString v = argv[++i];
    if (auto own = settingsshot::parse(k, v)) {
      if (!own->isEmpty()) return *own;
      if (!settingsshot::takeAtStart(k, v)) a.actions.append({k, v});
      continue;
    }
    if (auto form = pageshot::parse(k, v)) {
      if (!form->isEmpty()) return *form;
      a.actions.append({k, v});
      continue;
    }
    QList<navshot::Step> navSteps;
    if (auto nav = navshot::parse(k, v, navSteps)) {
      if (!nav->isEmpty()) return *nav;
      a.actions.append({k, v});
      continue;
    }
    if (auto ex = exportshot::parse(k, v)) {
      if (!ex->isEmpty()) return *ex;
      continue;
    }
    if (auto pen = penshot::parse(k, v)) {
      if (!pen->isEmpty()) return *pen;
      a.actions.append({k, v});
      continue;
    }
    QString serverError;
    if (k == QLatin1String("--server") && !Deployment::useServer(v, &serverError)) return serverError;
    if (k == QLatin1String("--server")) continue;
    if (k == QLatin1String("--data")) a.data = v;
    else if (k == QLatin1String("--route")) a.route = v;
    else if (k == QLatin1String("--theme")) {
      if (v != QLatin1String("light") && v != QLatin1String("dark")) return QStringLiteral("--theme is light or dark");
      a.theme = v;
    } else if (k == QLatin1String("--dialog")) {
      if (v != QLatin1String("secret")) return QStringLiteral("unknown dialog: %1").arg(v);
      a.dialog = v;
    } else if (k == QLatin1String("--type")) {
      a.type = v;
      a.hasType = true;
    } else if (k == QLatin1String("--press")) {
      if (v != QLatin1String("ok") && v != QLatin1String("cancel") && v != QLatin1String("enter"))
        return QStringLiteral("--press is ok, cancel or enter");
      a.press = v;
    } else if (k == QLatin1String("--click-row")) {
      bool ok = false;
      a.clickRow = v.toInt(&ok);
      if (!ok || a.clickRow < 0) return QStringLiteral("--click-row takes a row number from 0");
    } else if (k == QLatin1String("--bar")) a.actions.append({k, v});
    else if (k == QLatin1String("--out")) a.out = v;
    else if (k == QLatin1String("--size")) {
      const QStringList wh = v.toLower().split(QLatin1Char('x'));
      bool okW = false, okH = false;
      const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
      const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
      if (!okW || !okH || w <= 0 || h <= 0) return QStringLiteral("--size is WxH");
      a.size = {w, h};
    } else return QStringLiteral("unknown option: %1").arg(k);
  }
  return std::nullopt;
}

// Runs the event loop until `done` holds and then a little longer, so that
// deferred work (coalesced refreshes, 100 ms steps) has run. False on time-out.
bool settle(const std::function<bool()> &done, QDeadlineTimer deadline) {
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  QDeadlineTimer quiet(400);
  while (!quiet.hasExpired()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

QString hexColor(const QColor &c) { return c.name(QColor::HexRgb); }

void typeText(const QString &text) {
  // One key event per character (a surrogate pair is one character).
  for (int i = 0; i < text.size(); ++i) {
    QString ch = text.mid(i, 1);
    if (text[i].isHighSurrogate() && i + 1 < text.size()) ch = text.mid(i++, 2);
    QWidget *target = QApplication::focusWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
  }
}

void pressKey(int key) {
  if (QWidget *target = QApplication::focusWidget()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
  }
}

void click(QWidget *w) {
  const QPointF local(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Widgets of a dialog layer in reading order (top to bottom, left to right).
template <typename T> QList<T *> inReadingOrder(QWidget *root, const std::function<bool(T *)> &keep) {
  QList<T *> out;
  for (T *w : root->findChildren<T *>())
    if (w->isVisibleTo(root) && keep(w)) out << w;
  std::stable_sort(out.begin(), out.end(), [root](T *a, T *b) {
    const QPoint pa = a->mapTo(root, QPoint(0, 0)), pb = b->mapTo(root, QPoint(0, 0));
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return out;
}

struct DialogRecord {
  QString kind, title, hint;
  QStringList texts, buttons;
  QJsonArray answers;
};

DialogRecord describe(const QString &kind, QWidget *layer) {
  DialogRecord r;
  r.kind = kind;
  if (!layer) return r;
  r.title = settingsshot::dialogTitle(layer);
  r.texts = settingsshot::dialogTexts(layer);
  if (auto *edit = layer->findChild<QLineEdit *>(QStringLiteral("dialogInput"))) r.hint = edit->placeholderText();
  for (QAbstractButton *b : inReadingOrder<QAbstractButton>(layer, [](QAbstractButton *b) { return !b->text().isEmpty(); }))
    r.buttons << b->text();
  return r;
}

QAbstractButton *findButton(QWidget *layer, const QString &caption) {
  if (!layer) return nullptr;
  for (QAbstractButton *b : layer->findChildren<QAbstractButton *>())
    if (b->text() == caption && b->isVisible()) return b;
  return nullptr;
}

QJsonValue appBarJson(Router &router) {
  QWidget *page = router.currentPage();
  AdaptiveAppBar *bar = page ? page->findChild<AdaptiveAppBar *>() : nullptr;
  if (!bar || !bar->isVisible()) return QJsonValue::Null;
  return QJsonObject{{"title", bar->titleLabel()->text()},
                     {"height", bar->height()},
                     {"titleColor", hexColor(bar->titleColor())},
                     {"back", bar->backButton() && bar->backButton()->isVisible()}};
}
// What one --bar action did.
struct BarActionRecord {
  QString text;
  std::optional<DialogRecord> dialog;
};

QJsonValue topBarJson(Router &router, const QList<BarActionRecord> &done) {
  auto *home = qobject_cast<HomePage *>(router.currentPage());
  if (!home) return QJsonValue::Null;
  TopBar *bar = home->view()->right()->bar();
  QJsonArray left, path, menu, actions;
  for (BarButton *b : bar->leftGroup())
    if (b->isVisibleTo(bar)) left.append(b->toolTip());
  if (bar->path()->isVisibleTo(bar))
    for (const QString &t : bar->path()->texts()) path.append(t);
  QJsonValue tool = QJsonValue::Null;
  if (ToolBar *tb = bar->toolBar(); tb->isVisibleTo(bar)) {
    QJsonArray buttons;
    for (QToolButton *b : tb->buttons()) buttons.append(b->toolTip());
    QToolButton *current = tb->currentLayerButton();
    tool = QJsonObject{{"width", tb->barWidth()},
                       {"buttons", buttons},
                       {"current", current ? QJsonValue(current->toolTip()) : QJsonValue()}};
    for (const ToolMenuItem &item : tb->menuItems()) menu.append(item.caption);
  }
  for (const BarActionRecord &r : done) {
    QJsonValue dialog = QJsonValue::Null;
    if (r.dialog) {
      QJsonArray texts;
      for (const QString &t : r.dialog->texts) texts.append(t);
      dialog = QJsonObject{{"title", r.dialog->title}, {"texts", texts}};
    }
    actions.append(QJsonObject{{"text", r.text}, {"dialog", dialog}});
  }
  return QJsonObject{{"left", left},
                     {"path", path},
                     {"toolBar", tool},
                     {"toolMenu", menu},
                     {"penBar", bar->penBarPlace()->isVisibleTo(bar)},
                     {"actions", actions}};
}

QJsonValue homeJson(Router &router) {
  auto *home = qobject_cast<HomePage *>(router.currentPage());
  if (!home) return QJsonValue::Null;
  HomeView *v = home->view();
  EditorMachine *em = home->editorMachine();
  const NoteMachine *store = home->context().noteMachine;
  QJsonObject out;
  out["columns"] = QJsonObject{{"left", v->left()->isVisible() ? v->left()->width() : 0},
                               {"centre", v->centre()->isVisible() ? v->centre()->width() : 0},
                               {"right", v->right()->width()}};
  const ConstEntityPtr open = em ? em->note().entity : nullptr;
  out["editor"] = QJsonObject{{"width", em ? em->geometry().contentWidth : 0},
                              {"height", em ? em->geometry().contentHeight : 0},
                              {"busy", em && em->note().isInit},
                              {"scale", em ? em->geometry().scale : 1.0},
                              {"open", store && store->state().currentEntity ? QJsonValue(store->state().curEntityId) : QJsonValue()},
                              {"title", v->right()->body() == RightSide::Body::editor ? QJsonValue((v->right()->editor()->isLoadingShown() ? v->right()->editor()->loadingText() : (em && em->note().entity ? em->note().entity->title : QString())))
                                                                                       : QJsonValue()}};
  if (SearchBarController *band = v->centre()->searchBar())
    out["search"] = QJsonObject{{"hint", band->field()->lineEdit()->placeholderText()}, {"text", band->field()->lineEdit()->text()}};
  else out["search"] = QJsonValue::Null;
  QJsonArray rows;
  QJsonValue empty = QJsonValue::Null;
  if (ListDrawer *list = v->centre()->list()) {
    NoteListModel *m = list->listModel();
    for (int i = 0; i < m->rowCount(); ++i)
      rows.append(QJsonObject{{"id", m->row(i).id},
                              {"title", m->shownTitle(i)},
                              {"time", note_list::toTime(m->row(i).updateTime, note_list::clock()())},
                              {"summary", m->shownSummary(i)},
                              {"open", m->row(i).id == m->openId()}});
    if (list->emptyLabel()->isVisible()) empty = list->emptyLabel()->text();
  }
  out["rows"] = rows;
  out["emptyText"] = empty;
  return out;
}
}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Korvane");
  QApplication::setStyle(new AppStyle);

  Args a;
  if (auto err = parse(QCoreApplication::arguments(), a)) return usage(*err);

  if (!a.data.isEmpty()) {
    const QFileInfo info(a.data);
    if (!info.isDir() || !info.isWritable()) return fail(QStringLiteral("unusable data folder: %1").arg(a.data), 2);
    file::useDataFolder(info.absoluteFilePath());
  }
  startup::initLocalPath();
  if (const folder_lock::Result lock = folder_lock::hold(file::localPath());
      lock.outcome == folder_lock::Result::Outcome::inUse)
    return fail(QStringLiteral("the data folder %1 is in use by another program; nothing was done").arg(lock.folder), 1);
  if (!QFileInfo(file::localPath()).isDir() && !file::checkDir(QStringLiteral("entity")))
    return fail(QStringLiteral("unusable data folder: %1").arg(file::localPath()), 2);

  AppRoot window;
  startup::applyWindowOptions(&window, a.size);
  window.resize(a.size);
  startup::recordDevice(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();

  NoteMachine *store = window.noteMachine();
  AppLifecycleReactor *shell = window.shell();
  settingsshot::Recorder recorder(dynamic_cast<ToastOverlay *>(shell->context().toast));
  Router &router = *shell->context().router;
  pageshot::RouteRecorder routes(&router);
  const QDeadlineTimer deadline(kIdleTimeoutMs);
  auto idle = [&](const std::function<bool()> &done) {
    // The PDF page's loading, rendering, saving and printing count as busy.
    auto settled = [&router, &done] { return done() && !exportshot::pdfBusy(router.currentPage()); };
    if (!settle(settled, deadline)) {
      std::exit(fail(QStringLiteral("no idle window within %1 s").arg(kIdleTimeoutMs / 1000), 3));
    }
  };
  idle([store] { return store->state().isLoaded && store->openNoteLeftUnread().isEmpty(); });

  if (!a.theme.isEmpty()) {
    // For this run only: the index file is not written.
    NoteServices::of(*store).settings().setThemeMode(a.theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
    shell->build();
  }

  if (!router.hasRoute(a.route)) return fail(QStringLiteral("unknown route: %1").arg(a.route), 2);
  if (router.currentRoute() != a.route) router.pushNamed(a.route);
  idle([] { return true; });

  std::optional<DialogRecord> dialog;
  QWidget *layer = nullptr;
  auto *overlay = dynamic_cast<DialogOverlay *>(shell->context().dialogs);
  if (a.dialog == QLatin1String("secret")) {
    auto answers = std::make_shared<QJsonArray>();
    shell->context().dialogs->secret(shell, [answers](std::optional<QString> text) {
      answers->append(text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null));
    });
    layer = overlay ? overlay->topLayer() : nullptr;
    dialog = describe(QStringLiteral("secret"), layer);
    idle([] { return true; });
    if (a.hasType) typeText(a.type);
    if (a.press == QLatin1String("enter")) pressKey(Qt::Key_Return);
    else if (!a.press.isEmpty()) {
      const QString caption = a.press == QLatin1String("ok") ? QStringLiteral("确认") : QStringLiteral("取消");
      if (QAbstractButton *b = findButton(layer, caption)) click(b);
    }
    idle([] { return true; });
    dialog->answers = *answers;
  } else {
    auto *home = qobject_cast<HomePage *>(router.currentPage());
    if (a.hasType) {
      if (home && home->view()->centre()->searchBar()) home->view()->centre()->searchBar()->field()->lineEdit()->setFocus();
      typeText(a.type);
    }
    if (a.press == QLatin1String("enter")) pressKey(Qt::Key_Return);
    idle([] { return true; });
  }
  if (a.clickRow >= 0) {
    auto *home = qobject_cast<HomePage *>(router.currentPage());
    ListDrawer *list = home ? home->view()->centre()->list() : nullptr;
    if (!list || a.clickRow >= list->listModel()->rowCount())
      return fail(QStringLiteral("no note row %1 is shown").arg(a.clickRow), 2);
    const QRect row = list->visualRect(list->listModel()->index(a.clickRow));
    list->scrollTo(list->listModel()->index(a.clickRow));
    const QRect shown = list->visualRect(list->listModel()->index(a.clickRow));
    Q_UNUSED(row)
    const QPoint at = shown.topLeft() + NoteRowDelegate::contentRect().center();
    QWidget *vp = list->viewport();
    const QPointF global = vp->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
    EditorMachine *em = home->editorMachine();
    idle([home, em] { return home->actions()->pending() == 0 && !(em && em->note().isInit && home->context().noteMachine->state().currentEntity); });
  }

  QList<BarActionRecord> barActions;
  QJsonArray navDrops;
  bool treeMoved = false;
  for (const auto &[option, value] : a.actions) {
    auto *home = qobject_cast<HomePage *>(router.currentPage());
    if (option == QLatin1String("--click")) {
      const QString err = settingsshot::click(overlay, router.currentPage(), value);
      if (!err.isEmpty()) return fail(err, 2);
      idle([home] {
        return !transfer::isRunning() && (!home || (home->actions()->pending() == 0 && !exportshot::busy(home)));
      });
      continue;
    }
    if (pageshot::parse(option, value)) {
      const QString err = pageshot::run(overlay, router.currentPage(), option, value);
      if (!err.isEmpty()) return fail(err, 2);
      if (option == QLatin1String("--fill")) idle([home] { return !home || home->actions()->pending() == 0; });
      continue;
    }
    if (penshot::parse(option, value)) {
      const QString err = penshot::run(home, overlay, option, value);
      if (!err.isEmpty()) return fail(err, 2);
      idle([home] { return !home || home->actions()->pending() == 0; });
      continue;
    }
    if (!home) return fail(QStringLiteral("%1 needs the home window").arg(option), 2);
    if (option != QLatin1String("--bar")) {
      QList<navshot::Step> steps;
      navshot::parse(option, value, steps);
      const QString err = navshot::run(
          home, steps, [](int ms) { settle([] { return true; }, QDeadlineTimer(ms + 1000)); }, navDrops);
      if (!err.isEmpty()) return fail(err, 2);
      idle([home] { return home->actions()->pending() == 0; });
      treeMoved = treeMoved || option == QLatin1String("--drag");
      continue;
    }
    TopBar *bar = home->view()->right()->bar();
    bar->refresh();
    QWidget *before = overlay ? overlay->topLayer() : nullptr;
    QList<QToolButton *> buttons;
    for (BarButton *b : bar->leftGroup()) buttons << b;
    if (bar->toolBar()->isVisibleTo(bar)) buttons << bar->toolBar()->buttons();
    QAbstractButton *target = nullptr;
    for (QToolButton *b : buttons)
      if (b->isVisibleTo(bar) && b->toolTip().startsWith(value)) {
        target = b;
        break;
      }
    if (!target)
      for (QAbstractButton *b : penshot::buttons(home))
        if (b->toolTip().startsWith(value)) {
          target = b;
          break;
        }
    if (target) {
      click(target);
    } else {
      QMenu *menu = bar->toolBar()->isVisibleTo(bar) ? bar->toolBar()->openMenu() : nullptr;
      QAction *pick = nullptr;
      if (menu)
        for (QAction *act : menu->actions())
          if (act->text().trimmed() == value) pick = act;
      if (!pick) {
        if (menu) menu->close();
        return fail(QStringLiteral("no top bar button or tool menu item: %1").arg(value), 2);
      }
      pick->trigger();
      menu->close();
    }
    BarActionRecord record{value, std::nullopt};
    QWidget *after = overlay ? overlay->topLayer() : nullptr;
    if (after && after != before && !penshot::isColorDialog(after)) {
      record.dialog = describe(QStringLiteral("confirm"), after);
      if (QAbstractButton *ok = findButton(after, QStringLiteral("确定"))) click(ok);
    }
    EditorMachine *em = home->editorMachine();
    idle([home, em] {
      return home->actions()->pending() == 0 && !exportshot::busy(home) &&
             !(em && em->note().isInit && home->context().noteMachine->state().currentEntity);
    });
    barActions << record;
  }
  if (treeMoved) {
    // The renumbering of the moved notes' sibling lists runs a little later.
    QDeadlineTimer renumber(NoteMachine::delays().renumber + 200);
    idle([&renumber] { return renumber.hasExpired(); });
  }

  if (!a.out.isEmpty() && !window.grab().save(a.out, "PNG")) return fail(QStringLiteral("cannot write %1").arg(a.out), 2);

  if (a.dump) {
    QJsonObject out;
    out["route"] = router.currentRoute();
    out["window"] = QJsonArray{window.width(), window.height()};
    out["appBar"] = appBarJson(router);
    out["home"] = homeJson(router);
    out["topBar"] = topBarJson(router, barActions);
    out["nav"] = navshot::dump(qobject_cast<HomePage *>(router.currentPage()), navDrops);
    out["pen"] = penshot::penJson(qobject_cast<HomePage *>(router.currentPage()));
    out["canvasPanel"] = penshot::canvasPanelJson(qobject_cast<HomePage *>(router.currentPage()));
    out["toasts"] = recorder.toasts();
    out["dialogs"] = recorder.dialogs();
    out["settings"] = settingsshot::settingsJson(router.currentPage());
    out["keymap"] = settingsshot::keymapJson(router.currentPage());
    out["page"] = pageshot::pageJson(router.currentPage());
    out["routes"] = routes.routes();
    out["pdfExport"] = exportshot::pdfJson(shell->context().editorMachine);
    out["pdf"] = exportshot::pdfPageJson(router.currentPage());
    if (dialog) {
      QJsonArray texts, buttons;
      for (const QString &t : dialog->texts) texts.append(t);
      for (const QString &b : dialog->buttons) buttons.append(b);
      const bool open = overlay && overlay->topLayer() && overlay->topLayer() == layer;
      out["dialog"] = QJsonObject{{"kind", dialog->kind}, {"title", dialog->title},   {"texts", texts},
                                  {"hint", dialog->hint}, {"buttons", buttons},       {"open", open},
                                  {"answers", dialog->answers}};
    } else {
      out["dialog"] = QJsonValue::Null;
    }
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  }
  std::fflush(stdout);
  return 0;
}
