// korvane-page: shows the note page of one note alone in a window and drives
// it with real input events, for checking the page from a shell.
//
//   korvane-page --data DIR --note ID [--size WxH] [--server URL] [ACTION...] [--shot OUT.png] [--hold S]
//                [--timeout MS] [--tick MS]
//
// DIR is the data folder (the folder of "db.json"). The note opens as a click
// in the note list opens it; the page fills the window (page pixels = window
// pixels, default 1200x800). After the change loop's first tick, once the
// page settled (its request steps run, its layers read; at most 30 s, else
// exit 3), the actions run in order:
//   --mode TEXT|PAINT|FLOW|MIND   the layer switch of the top bar's layer buttons
//   --stroke "x1,y1;x2,y2;..."    a left-button drag through the points (board
//                                 coordinates at the opening scroll and zoom),
//                                 moves at most 4 px apart
//   --type TEXT                   caret to the end of the first node, then one
//                                 key press and release per character (others
//                                 than ASCII: input-method commits)
//   --title TEXT                  the title field takes the focus, then TEXT is
//                                 typed as --type types it
//   --click, --ctrl-click, --key, --keys, --wait, --press, --wheel, --touch,
//   --pinch, --thumb, --password: see page_actions.h
//   --cell R,C, --table-tool col|row I TOOLTIP: see table_actions.h
//   --palette-drop TYPE "x,y": see palette_actions.h
//   --block N ACTION [ARG]: see media_actions.h
//   --save-to PATH|cancel, --open-file PATH[,PATH...]|cancel: the answers of
//   the file dialogs of the run, see dialog_answers.h
//   --choose GROUP=ITEM, --pick-color '#AARRGGBB'|cancel: see style_bar_actions.h
//   --paste, --paste-image, --click-link, --ctrl-click-link, --menu, --tag:
//   see text_actions.h
//   --select "x1,y1;x2,y2", --find TEXT, --replace-with TEXT, --tap PANEL:ITEM:
//   see panel_actions.h
//   --drop PATH[,PATH...]: see drop_actions.h
//   --ime TEXT, --ime-commit TEXT: input-method pre-edit and commit, see ime_actions.h
//   --ask TEXT                    TEXT typed into the open AI box's question
//                                 field, then Enter (see ai_actions.h); the
//                                 JSON line waits (at most 30 s) until no
//                                 answer is awaited
// Each action runs after the previous one settled (no timer under 200 ms
// pending, at most 30 s), on the page shown once the note list's open and its
// exchange with the service are done (at most 30 s): a merged exchange updates
// the page in place; a note removed there opens another on a new page, which
// the actions then follow.
//
//   korvane-page --key-names < LINES
// reads lines "[MOD+]...Key_NAME" (modifiers Ctrl, Shift, Alt, Keypad; a Qt::Key
// name) and prints one key name per line; needs no --data.
//   korvane-page --shortcuts
// prints the shortcut table ("Ctrl + P<tab>handleCode", table order), then one
// JSON line {"type","icon","key","md","name"} per tool-list entry; no --data.
// Then "input-done" is printed; once a loop tick begun after the last
// action compared the note and what it started settled, the store's writer wrote
// every change (exit 1 when it could not) and (at most 10 s) the
// pictures in view are decoded and every video paused after its first second
// or failed, and (at most 10 s) the background PDF is open with page 1
// painted, missing or unreadable, the window is written to
// --shot, one JSON line {"note","mode","strokes","paragraphs","openMs","flow",
// "mind","blocks","position","positionX","scale","noteWidth","noteHeight",
// "locked","overlays","toasts","panels","selection","title","ai","pdf","ime"} is printed ("note": the note open at the end;
// "flow" and "mind": the layers'
// selection, see diagram_state.h; "blocks": the text layer's block nodes;
// "overlays": the overlays shown over the canvas bottom to top; "toasts":
// every toast of the run in order, {"kind","text"}; "panels": the panels over
// the text and the find bar, see panel_actions.h, and the drop hover box
// "dropHover", see drop_actions.h; "selection": the text's selection, see
// panel_actions.h; "title": the note's title; "ai": the AI box,
// {"open","busy","field","hint","quota"}; "pdf": see pdf_state.h; "ime": the
// focused field's caret and composition, see ime_actions.h), and the tool stays
// --hold seconds. --timeout sets the store's receive time-out (default 20 s);
// --tick has the change loop tick every MS after the actions instead of
// waiting for its own period (for quick runs in tests).
// Exit 0; 1 for a missing folder or note or no page within 30 s; 2 for a bad
// argument or an action that could not be carried out; 3 when an action did
// not settle.
#include "ai_actions.h"
#include "dataMachine/note_services.h"
#include "base/allocator.h"
#include "base/device.h"
#include "base/file.h"
#include "base/folder_lock.h"
#include "base/focus_node.h"
#include "base/json_util.h"
#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "editor/sync_client.h"
#include "editor/text_autosave.h"
#include "diagram_state.h"
#include "dialog_answers.h"
#include "drop_actions.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "ime_actions.h"
#include "key_lines.h"
#include "media_blocks/qt_media.h"
#include "media_actions.h"
#include "page_actions.h"
#include "palette_actions.h"
#include "panel_actions.h"
#include "pdf_state.h"
#include "style_bar_actions.h"
#include "table_actions.h"
#include "text_actions.h"
#include "editor/ai_assistant.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "rich_editor/core/document_editor.h"
#include "ui_kit/app_context.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/fonts.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"
#include "widgets/home_actions.h"
#include "widgets/tool_bar.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

int fail(const QString &msg, int code = 1) {
  std::fprintf(stderr, "korvane-page: %s\n", qPrintable(msg));
  return code;
}

int usage(const QString &why) {
  std::fprintf(stderr, "korvane-page: %s\n", qPrintable(why));
  std::fprintf(stderr,
               "usage: korvane-page --data DIR --note ID [--size WxH] [--mode TEXT|PAINT|FLOW|MIND]\n"
               "                    [--stroke \"x1,y1;x2,y2;...\"] [--type TEXT] [--title TEXT] [--click X,Y]\n"
               "                    [--ctrl-click X,Y] [--key LINE] [--keys TEXT] [--wait MS] [--press TIP]\n"
               "                    [--cell R,C] [--table-tool col|row I TOOLTIP] [--palette-drop TYPE X,Y]\n"
               "                    [--block N ACTION [ARG]] [--save-to PATH|cancel] [--open-file PATH[,PATH...]|cancel]\n"
               "                    [--wheel N[:Ctrl|:Shift]] [--touch \"x1,y1;...@MS\"] [--pinch cx,cy,d1,d2]\n"
               "                    [--thumb \"v|h D\"] [--password TEXT] [--choose GROUP=ITEM]\n"
               "                    [--pick-color '#AARRGGBB'|cancel]\n"
               "                    [--paste TEXT|@FILE] [--paste-image PNG] [--click-link TEXT]\n"
               "                    [--ctrl-click-link TEXT] [--menu VALUE] [--tag TEXT]\n"
               "                    [--select \"x1,y1;x2,y2\"] [--find TEXT] [--replace-with TEXT] [--tap PANEL:ITEM]\n"
               "                    [--drop PATH[,PATH...]] [--ask TEXT] [--ime TEXT] [--ime-commit TEXT]\n"
               "                    [--server URL] [--shot OUT.png] [--hold S] [--timeout MS] [--tick MS]\n");
  return 2;
}

using page_actions::Action;
using page_actions::waitFor;

// Toasts are shown over the window and kept for the JSON line.
class KeptToasts : public ToastService {
public:
  explicit KeptToasts(QWidget *host) : overlay_(host) {}
  void show(ToastKind kind, const QString &text) override {
    kept_.push_back({kind, text});
    overlay_.show(kind, text);
  }
  OJson json() const {
    OJson out = OJson::array();
    for (const auto &[kind, text] : kept_) {
      OJson t = OJson::object();
      t["kind"] = toastKindName(kind);
      t["text"] = text.toStdString();
      out.push_back(t);
    }
    return out;
  }

private:
  ToastOverlay overlay_;
  std::vector<std::pair<ToastKind, QString>> kept_;
};

void spin(int ms) {
  QDeadlineTimer t(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (!t.hasExpired());
}

// Board point → window point at the page's current scroll and zoom.
QPoint boardToWindow(const NotePage &page, QPointF board) {
  EditorMachine *em = page.editorMachine();
  const QPoint viewOrigin = page.view()->viewport()->mapTo(page.window(), QPoint(0, 0));
  const QPointF canvas = board + QPointF(0, page.oldNoteOffset());
  return (em->geometry().matrix.map(canvas) + QPointF(viewOrigin)).toPoint();
}

void drag(QWindow *window, const NotePage &page, const std::vector<QPointF> &board) {
  auto toWindow = [&](QPointF b) { return boardToWindow(page, b); };
  std::vector<QPoint> path;
  path.push_back(toWindow(board.front()));
  for (size_t i = 1; i < board.size(); ++i) {
    const QPointF a = board[i - 1], b = board[i];
    const int steps = std::max(1, int(std::ceil(QLineF(a, b).length() / 4.0)));
    for (int k = 1; k <= steps; ++k) path.push_back(toWindow(a + (b - a) * (double(k) / steps)));
  }
  page_actions::pointAt(window, path.front());
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, path.front());
  for (size_t i = 1; i < path.size(); ++i) {
    QTest::mouseMove(window, path[i]);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, path.back());
}

// The page the window shows once the note list's deferred steps are done
// (the open note's exchange with the service and a reload after it): a reload
// replaces the page, so the actions never keep one.
NotePage *shownPage(const NoteArea &window, const HomeActions &list, const EditorMachine &em) {
  NotePage *page = nullptr;
  waitFor(
      [&] {
        page = list.pending() == 0 && !em.note().isInit ? window.page() : nullptr;
        return page && page->isVisible();
      },
      30000);
  return page && page->isVisible() ? page : nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  allocator::keepFreedMemory();
  QtMediaFactory::chooseBackend();
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args == QStringList{QStringLiteral("--key-names")}) return printKeyNames();
  if (args == QStringList{QStringLiteral("--shortcuts")}) return printShortcuts();
  QString dir, id, shot;
  QSize size(1200, 800);
  double hold = 0;
  int receiveMs = 0, tickMs = 0;
  std::vector<Action> actions;
  DialogAnswers answers;
  static const QStringList kModes{"TEXT", "PAINT", "FLOW", "MIND"};
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString a = args[i];
    auto value = [&]() -> std::optional<QString> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    const std::optional<QString> v = value();
    if (!v) return usage(a + " needs a value");
    QString serverError;
    if (a == "--server" && !Deployment::useServer(*v, &serverError)) return usage(serverError);
    if (a == "--data") dir = *v;
    else if (a == "--server") continue;
    else if (a == "--note") id = *v;
    else if (a == "--shot") shot = *v;
    else if (a == "--hold") {
      bool ok = false;
      hold = v->toDouble(&ok);
      if (!ok || hold < 0 || !std::isfinite(hold)) return usage("--hold takes seconds");
    } else if (a == "--timeout" || a == "--tick") {
      bool ok = false;
      const int ms = v->toInt(&ok);
      if (!ok || ms <= 0) return usage(a + " takes milliseconds");
      (a == "--timeout" ? receiveMs : tickMs) = ms;
    } else if (a == "--size") {
      const QStringList wh = v->split(u'x');
      bool okW = false, okH = false;
      const int w = wh.value(0).toInt(&okW), h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
      if (!okW || !okH || w < 200 || h < 200 || w > 10000 || h > 10000) return usage("--size takes WxH");
      size = QSize(w, h);
    } else if (a == "--mode") {
      if (!kModes.contains(*v)) return usage("--mode takes TEXT, PAINT, FLOW or MIND");
      actions.push_back({"mode", *v, {}});
    } else if (a == "--stroke") {
      const auto points = page_actions::parsePoints(*v);
      if (!points) return usage("--stroke takes \"x1,y1;x2,y2;...\"");
      actions.push_back({"stroke", *v, *points});
    } else if (a == "--type") {
      actions.push_back({"type", *v, {}});
    } else if (a == "--title") {
      actions.push_back({"title", *v, {}});
    } else if (a == "--ask") {
      actions.push_back({"ask", *v, {}});
    } else if (a == "--cell") {
      const auto cell = page_actions::parsePoints(*v);
      if (!cell || cell->size() != 1 || cell->front().x() < 0 || cell->front().y() < 0)
        return usage("--cell takes R,C");
      actions.push_back({"cell", *v, *cell});
    } else if (a == "--table-tool") {
      bool ok = false;
      const QString index = i + 1 < args.size() ? args[++i] : QString();
      const QString tip = i + 1 < args.size() ? args[++i] : QString();
      const int at = index.toInt(&ok);
      if ((*v != "col" && *v != "row") || !ok || at < 0 || tip.isEmpty())
        return usage("--table-tool takes col|row I TOOLTIP");
      actions.push_back({"table-tool", *v + u'\n' + index + u'\n' + tip, {}});
    } else if (a == "--palette-drop") {
      const auto at = i + 1 < args.size() ? page_actions::parsePoints(args[++i]) : std::nullopt;
      if (v->isEmpty() || !at || at->size() != 1) return usage("--palette-drop takes TYPE X,Y");
      actions.push_back({"palette-drop", *v, *at});
    } else if (a == "--block") {
      QStringList parts{*v};
      while (parts.size() < media_actions::partCount(parts) && i + 1 < args.size()) parts << args[++i];
      if (auto error = media_actions::check(parts)) return usage(*error);
      actions.push_back({"block", parts.join(u'\n'), {}});
    } else if (QString answerError; answers.parse(a, *v, answerError)) {
      if (!answerError.isEmpty()) return usage(answerError);
    } else if (a == "--choose") {
      if (!style_bar_actions::isChoice(*v)) return usage("--choose takes GROUP=ITEM");
      actions.push_back({"choose", *v, {}});
    } else if (a == "--pick-color") {
      if (!style_bar_actions::isColorAnswer(*v)) return usage("--pick-color takes '#AARRGGBB' or cancel");
      actions.push_back({"pick-color", *v, {}});
    } else {
      QString error;
      page_actions::Parsed parsed = page_actions::parse(a, *v, actions, error);
      if (parsed == page_actions::Parsed::notShared) parsed = text_actions::parse(a, *v, actions, error);
      if (parsed == page_actions::Parsed::notShared) parsed = panel_actions::parse(a, *v, actions, error);
      if (parsed == page_actions::Parsed::notShared) parsed = drop_actions::parse(a, *v, actions, error);
      if (parsed == page_actions::Parsed::notShared) parsed = ime_actions::parse(a, *v, actions);
      if (parsed == page_actions::Parsed::bad) return usage(error);
      if (parsed == page_actions::Parsed::notShared) return usage("unknown argument " + a);
    }
  }
  if (dir.isEmpty() || id.isEmpty()) return usage("--data and --note are required");
  if (!QFileInfo(dir).isDir()) return fail(QStringLiteral("no such data folder: %1").arg(dir));
  file::useDataFolder(dir);
  if (const folder_lock::Result lock = folder_lock::hold(file::localPath());
      lock.outcome == folder_lock::Result::Outcome::inUse)
    return fail(QStringLiteral("the data folder %1 is in use by another program; nothing was done").arg(lock.folder));

  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});

  NoteMachine &m = *mOwned;
  try {
    m.init();
  } catch (const std::exception &e) {
    return fail(QStringLiteral("the store could not be loaded: %1").arg(QString::fromUtf8(e.what())));
  }
  if (!m.getEntityById(id)) return fail(QStringLiteral("no note %1").arg(id));
  if (receiveMs > 0) NoteServices::of(m).setTimeouts(NoteServices::of(m).timeouts().connectMs, receiveMs);

  fonts::installSubstitutions();
  ThemeHolder theme;
  theme.setTheme(apptheme::themeLight(NoteServices::of(m).settings().theme(), NoteServices::of(m).settings().themeColor(), fonts::kDefaultFamily, NoteServices::of(m).settings().fontSize()));
  app.setPalette(apptheme::toPalette(theme.current()));
  app.setFont(theme.current().textTheme.bodyMedium.font());

  Device::setInfo({{"dpr", 1.0}, {"width", double(size.width())}, {"height", double(size.height())}, {"type", "Pc"}});
  EditorMachine em;
  em.reportContentSize(QSizeF(size.width(), size.height()));
  // Notes are written through the store, which reports failed writes.
  em.setStore(&m);
  QObject::connect(&m, &NoteMachine::writeFailed,
                   [](const QString &message) { std::fprintf(stderr, "korvane-page: %s\n", qPrintable(message)); });
  // The program's text autosave (a child of the controller, as the shell makes it).
  auto *textAutosave = new TextAutosave(&m, &em, &em);
  StoreSyncClient sync(&m);
  ChangeLoop loop(&m, &em, &sync);

  AppContext context;
  context.noteMachine = &m;
  context.settings = &NoteServices::of(m).settings();
  context.account = &NoteServices::of(m).account();
  context.assistant = &NoteServices::of(m).assistant();
  context.sync = &NoteServices::of(m).sync();
  context.editorMachine = &em;
  context.theme = &theme;
  context.changeLoop = &loop;
  HomeActions actionsOfList(context);
  ToolBar layerButtons(context, &actionsOfList);  // not shown: its layer switch only

  NoteArea window(&m, &em, textAutosave);
  window.setThemeHolder(&theme);
  window.setPrimaryColor(theme.current().colorScheme.primary);
  window.setWindowTitle(QStringLiteral("korvane-page — ") + id);
  KeptToasts toasts(&window);
  window.setToastService(&toasts);
  DialogOverlay dialogs(&window);
  dialogs.setTheme(&theme);
  window.setDialogs(&dialogs);
  answers.install();
  window.resize(size);
  window.show();
  window.activateWindow();
  QCoreApplication::processEvents();

  // Open as the note list does; time to the first painted page.
  QElapsedTimer clock;
  clock.start();
  qint64 openMs = -1;
  actionsOfList.openFromList(id);
  const bool paged = waitFor(
      [&] {
        NotePage *page = window.page();
        if (!page || !page->isVisible() || !em.note().entity || em.note().entity->id != id) return false;
        page->view()->viewport()->repaint();
        openMs = clock.elapsed();
        return true;
      },
      30000);
  if (!paged) {
    if (!m.state().errorTxt.isEmpty()) return fail(QStringLiteral("note %1 could not be opened: %2").arg(id, m.state().errorTxt));
    return fail(QStringLiteral("no page for note %1 within 30 s").arg(id));
  }
  QWindow *handle = window.windowHandle();

  ime_actions::watch();
  // The change loop's first tick, then the actions.
  loop.initCurrentEntityUpdateCheck();
  loop.tick();
  // The mind map's deferred node actions run on timers of its policy set,
  // the open note's (a followed note link opens another).
  auto roots = [&] {
    QList<QObject *> out = {&m, &em, &loop, window.ai(), &actionsOfList};
    if (QObject *mind = em.mindPolicySet()) out << mind;
    return out;
  };
  // The first action, as a user's, comes once the page is up: its request
  // steps run, its layers read (a long stroke list arrives after the page).
  if (QString pending; !page_actions::settle(roots(), 30000, &pending))
    return fail(QStringLiteral("the opened note did not settle within 30 s: %1").arg(pending), 3);
  for (const Action &a : actions) {
    NotePage *page = shownPage(window, actionsOfList, em);
    if (!page) return fail(QStringLiteral("no page to act on within 30 s"));
    if (a.kind == "mode") {
      if (a.value == "TEXT") layerButtons.switchToText();
      else if (a.value == "PAINT") layerButtons.switchToPaint();
      else layerButtons.switchToDiagram(layerFromName(a.value));
    } else if (a.kind == "stroke" || a.kind == "select") {
      drag(handle, *page, a.points);
    } else if (a.kind == "type") {
      page->editorFocus();
      QCoreApplication::processEvents();
      page_actions::typeText(handle, a.value);
    } else if (a.kind == "title") {
      page->titleFocusNode()->requestFocus();
      QCoreApplication::processEvents();
      page_actions::typeText(handle, a.value);
    } else if (a.kind == "ask") {
      if (auto error = ai_actions::ask(*page, handle, a.value)) return fail(*error, 2);
    } else if (a.kind == "cell") {
      const QPointF rc = a.points.front();
      if (auto error = table_actions::clickCell(*page->textEditor(), int(rc.x()), int(rc.y()))) return fail(*error, 2);
    } else if (a.kind == "table-tool") {
      const QStringList parts = a.value.split(u'\n');
      if (auto error = table_actions::useTool(*page->textEditor(), parts[0], parts[1].toInt(), parts.mid(2).join(u'\n')))
        return fail(*error, 2);
    } else if (a.kind == "palette-drop") {
      if (auto error = palette_actions::paletteDrop(&window, a.value, boardToWindow(*page, a.points.front())))
        return fail(*error, 2);
    } else if (a.kind == "block") {
      if (auto error = media_actions::run(*page->textEditor(), a.value.split(u'\n'))) return fail(*error, 2);
    } else if (a.kind == "choose") {
      if (auto error = style_bar_actions::choose(&window, a.value)) return fail(*error, 2);
    } else if (a.kind == "pick-color") {
      if (auto error = style_bar_actions::pickColor(&dialogs, a.value)) return fail(*error, 2);
    } else {
      const page_actions::Target target{&window, [&](QPointF b) {
                                          NotePage *now = window.page();
                                          return now ? boardToWindow(*now, b) : b.toPoint();
                                        }};
      bool handled = false;
      auto error = text_actions::run(a, {&window, &em, &layerButtons, target}, handled);
      if (!handled) error = panel_actions::run(a, page, handled);
      if (!handled) error = drop_actions::run(a, page, handled);
      if (!handled) error = ime_actions::run(a, handled);
      if (!handled) error = page_actions::run(a, target);
      if (error) return fail(*error, 2);
    }
    QString pending;
    if (!page_actions::settle(roots(), 30000, &pending))
      return fail(QStringLiteral("--%1 did not settle within 30 s: %2").arg(a.kind, pending), 3);
  }
  std::printf("input-done\n");
  std::fflush(stdout);
  // An awaited answer comes first (its read-back and growth settle after it).
  if (window.ai() && window.ai()->isBusy()) {
    if (!waitFor([&] { return !window.ai()->isBusy(); }, 30000))
      return fail(QStringLiteral("no answer of the text-generation service within 30 s"), 3);
    QString pending;
    if (!page_actions::settle(roots(), 30000, &pending))
      return fail(QStringLiteral("the answer did not settle within 30 s: %1").arg(pending), 3);
  }

  // A tick begun after the last action compared the note.
  bool comparedAfter = false;
  // A followed note link leaves another note open.
  const QString shownId = em.note().entity ? em.note().entity->id : id;
  QObject::connect(&loop, &ChangeLoop::compared, &loop, [&](const QString &c) {
    if (c == shownId) comparedAfter = true;
  });
  QTimer quickTicks;
  QObject::connect(&quickTicks, &QTimer::timeout, &loop, [&] { loop.tick(); });
  if (tickMs > 0) quickTicks.start(tickMs);
  if (!waitFor([&] { return comparedAfter; }, 30000))
    return fail(QStringLiteral("the change loop did not compare note %1").arg(shownId));
  quickTicks.stop();
  // What the comparison started (writes, the autosave, the height check) has run.
  if (QString pending; !page_actions::settle(roots(), 30000, &pending))
    return fail(QStringLiteral("the compared note did not settle within 30 s: %1").arg(pending), 3);
  textAutosave->flush();
  // What the JSON line reports is in the data folder when it is printed.
  if (!m.waitForWrites()) return fail(QStringLiteral("the store could not write every change to the data folder"));
  NotePage *page = shownPage(window, actionsOfList, em);
  if (page) media_actions::waitForMedia(*page->textEditor(), 10000);
  if (page) pdf_state::wait(*page, 10000);

  if (!shot.isEmpty()) {
    window.repaint();
    if (!window.grab().save(shot)) return fail(QStringLiteral("cannot write %1").arg(shot));
  }
  OJson out = OJson::object();
  out["note"] = shownId.toStdString();
  out["mode"] = layerName(em.layers().mode).toStdString();
  out["strokes"] = em.note().drawingController ? em.note().drawingController->getHistoryData().size() : 0;
  out["paragraphs"] = em.note().documentEditor ? em.note().documentEditor->document().nodeCount() : 0;
  out["openMs"] = openMs;
  out["flow"] = diagram_state::flow(em.flowPolicySet());
  out["mind"] = diagram_state::mind(em.mindPolicySet());
  page = shownPage(window, actionsOfList, em);
  out["blocks"] = page ? table_actions::blocks(*page->textEditor()) : OJson::array();
  out["position"] = em.geometry().position;
  out["positionX"] = em.geometry().positionX;
  out["scale"] = em.geometry().scale;
  out["noteWidth"] = em.note().entity ? em.note().entity->width : 0;
  out["noteHeight"] = em.note().entity ? em.note().entity->height : 0;
  out["locked"] = page && page->isLocked();
  OJson overlays = OJson::array();
  if (page)
    for (const QString &name : page->shownOverlays()) overlays.push_back(name.toStdString());
  out["overlays"] = overlays;
  out["toasts"] = toasts.json();
  out["panels"] = panel_actions::panels(page);
  out["panels"]["dropHover"] = drop_actions::hover(page);
  out["selection"] = panel_actions::selection(em);
  out["title"] = em.note().entity ? em.note().entity->title.toStdString() : "";
  out["ai"] = ai_actions::state(window.ai(), page);
  out["pdf"] = pdf_state::json(page);
  out["ime"] = ime_actions::state(page);
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  if (hold > 0) spin(int(hold * 1000));
  // The exchanges and change sends in flight and the writer's queue end before the tool.
  if (!m.finishPendingWork(NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000))
    return fail(QStringLiteral("the store's requests or writes did not finish"));
  return 0;
}
