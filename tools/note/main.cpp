// korvane-note: opens one note through the note page controller as the
// program does and runs steps on it, for checking from a shell.
//
//   korvane-note [--data DIR] [--server URL] ID [STEP ...]
//
//   state                 one JSON line of the controller's state (the default)
//   mode LAYER            switch to TEXT, PAINT, MIND or FLOW, as the toolbar does
//   undo LAYER            one step back in that layer's history (PAINT: the strokes)
//   redo LAYER            one step forward
//   stroke TOOL X,Y ...   draws one stroke with the tool through the points
//                         (layer coordinates of the render window)
//   wait MS               runs the event loop for MS milliseconds
//   tick                  one tick of the change loop, run to its end
//   scroll Y, scrollx X   scrolls the canvas (the note grows as when scrolling)
//   zoom S                sets the canvas zoom
//   title TEXT            sets and saves the title, as the title autosave does
//
// --sync off (default) uses the program's sync client: when sync is possible
// for the stored account, the changes go to the web service (--server URL);
// --sync on a client that accepts every send and prints it as one line
// "send " + JSON. The tool ends as the program does: the open note
// is compared once more.
//
// DIR is the data folder itself, as for korvane-store. The note area is that
// of a window at its first-start size (1160 x 720). The event loop runs
// between steps.
// Exit 0; an unknown id or a store that cannot be loaded exits 1, a bad
// step 2, each with a message.
#include "base/device.h"
#include "dataMachine/note_services.h"
#include "base/file.h"
#include "base/folder_lock.h"
#include "base/guarded.h"
#include "base/json_util.h"
#include "dataMachine/machine.h"
#include "drawing_board/drawing_controller.h"
#include "editor/change_loop.h"
#include "editor/editor_machine.h"
#include "rich_editor/core/document_editor.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <cmath>
#include <cstdio>

Q_LOGGING_CATEGORY(lcTool, "tools.note", QtWarningMsg)

namespace {

int fail(const QString &msg, int code = 1) {
  std::fprintf(stderr, "korvane-note: %s\n", qPrintable(msg));
  return code;
}

int usage(const QString &why = {}) {
  if (!why.isEmpty()) std::fprintf(stderr, "korvane-note: %s\n", qPrintable(why));
  std::fprintf(stderr,
               "usage: korvane-note [--data DIR] [--server URL] ID [state | mode LAYER | undo LAYER | redo LAYER |\n"
               "                    stroke TOOL X,Y ... | wait MS] ...\n");
  return 2;
}

void spin(int ms) {
  QDeadlineTimer t(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  } while (!t.hasExpired());
}

OJson text(const QString &s) { return s.toStdString(); }
OJson texts(const QStringList &l) {
  OJson a = OJson::array();
  for (const QString &s : l) a.push_back(text(s));
  return a;
}
OJson texts(const QList<QByteArray> &l) {
  OJson a = OJson::array();
  for (const QByteArray &s : l) a.push_back(s.toStdString());
  return a;
}
template <typename T> OJson opt(const std::optional<T> &v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<T, QString>) return text(*v);
  else return *v;
}

OJson state(const EditorMachine &em) {
  OJson j = OJson::object();
  j["id"] = text(em.note().entity ? em.note().entity->id : QString());
  j["isInit"] = em.note().isInit;
  j["mode"] = text(layerName(em.layers().mode));
  j["isShowBg"] = em.layers().isShowBg;
  j["isSecreting"] = em.requests().isSecreting;
  j["pageWidth"] = em.geometry().pageWidth;
  j["pageHeight"] = em.geometry().pageHeight;
  j["contentWidth"] = em.geometry().contentWidth;
  j["contentHeight"] = em.geometry().contentHeight;
  j["pageColumns"] = em.geometry().pageColumns;
  j["pageRows"] = em.geometry().pageRows;
  j["paintWidth"] = em.geometry().paintWidth;
  j["paintHeight"] = em.geometry().paintHeight;
  j["position"] = em.geometry().position;
  j["positionX"] = em.geometry().positionX;
  j["scale"] = em.geometry().scale;
  j["scrollY"] = em.geometry().scrollY;
  j["scrollX"] = em.geometry().scrollX;
  j["currentPage"] = em.geometry().currentPage;
  j["currentPageX"] = em.geometry().currentPageX;
  j["rendPageList"] = texts(em.geometry().rendPageList);
  j["renderOffset"] = OJson::array({em.geometry().renderOffset.x(), em.geometry().renderOffset.y()});
  j["renderWidth"] = em.geometry().renderWidth;
  j["renderHeight"] = em.geometry().renderHeight;
  j["pdfPageHeight"] = em.exported().pdfPageHeight;
  OJson history = OJson::array();
  for (const TextHistoryEntry &e : em.histories().historyList) history.push_back({{"cont", text(e.cont)}, {"posi", text(e.posi)}});
  j["historyList"] = history;
  j["historyIndex"] = em.histories().historyIndex;
  j["historyTime"] = em.histories().historyTime;
  j["mindHistoryList"] = texts(em.histories().mindHistoryList.texts());
  j["mindHistoryIndex"] = em.histories().mindHistoryIndex;
  j["mindHistoryTime"] = em.histories().mindHistoryTime;
  j["flowHistoryList"] = texts(em.histories().flowHistoryList.texts());
  j["flowHistoryIndex"] = em.histories().flowHistoryIndex;
  j["flowHistoryTime"] = em.histories().flowHistoryTime;
  const std::optional<FocusAsk> &focus = em.note().openingFocus;
  j["openingFocus"] = !focus ? OJson(nullptr) : OJson(*focus == FocusAsk::title ? "title" : "caret");
  j["placeholderText"] = text(em.layers().placeholderText);
  j["isShowTip"] = em.layers().isShowTip;
  j["isSearchBarShow"] = em.requests().isSearchBarShow;
  j["isCurEntityEmpty"] = em.requests().isCurEntityEmpty;
  j["lastSelectionIndex"] = opt(em.requests().lastSelectionIndex);
  j["maxWidth"] = opt(em.geometry().maxWidth);
  j["maxHeight"] = opt(em.geometry().maxHeight);
  j["isTableInputFocus"] = em.requests().isTableInputFocus;
  j["needReset"] = em.layers().needReset ? text(layerName(*em.layers().needReset)) : OJson(nullptr);
  j["isEditorFocused"] = em.requests().isEditorFocused;
  j["isFlowMenuVisible"] = em.layers().isFlowMenuVisible;
  j["isPickPen"] = em.layers().isPickPen;
  j["isPickWeight"] = em.layers().isPickWeight;
  const QTransform &m = em.geometry().matrix;
  j["matrix"] = OJson::array({m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()});
  j["penWidth"] = em.penWidth().value();
  j["nodes"] = em.note().documentEditor ? em.note().documentEditor->document().nodeCount() : 0;
  j["strokes"] = em.note().drawingController ? em.note().drawingController->getHistoryData().size() : 0;
  QStringList damaged;
  for (EditorLayer layer : em.damagedLayers()) damaged << layerName(layer);
  j["damaged"] = texts(damaged);
  return j;
}

std::optional<QPointF> point(const QString &s) {
  const QStringList parts = s.split(u',');
  if (parts.size() != 2) return std::nullopt;
  bool okX = false, okY = false;
  const double x = parts[0].trimmed().toDouble(&okX), y = parts[1].trimmed().toDouble(&okY);
  if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return QPointF(x, y);
}

const QStringList kLayers{"TEXT", "PAINT", "MIND", "FLOW"};

// Accepts every send and prints it.
class PrintingSync : public SyncClient {
public:
  bool canSync() const override { return true; }
  bool isSyncing() const override { return false; }
  void updateExtra(const QString &id, const QString &attribute, const QVariant &value, Done done) override {
    OJson j = {{"call", "updateExtraApi"}, {"id", text(id)}};
    j[attribute.toStdString()] = value.typeId() == QMetaType::Int ? OJson(value.toInt()) : text(value.toString());
    print(j);
    done({{"status", "OK"}});
  }
  void updateDockLines(const QString &id, const QString &kind, const QList<QVariantMap> &changes,
                       Done done) override {
    OJson list = OJson::array();
    for (const QVariantMap &c : changes) {
      const QVariant content = c.value("content");
      list.push_back({{"index", c.value("index").toInt()},
                      {"content", content.isNull() ? OJson(nullptr) : text(content.toString())}});
    }
    OJson j = {{"call", "updateDockLineApi"}, {"id", text(id)}};
    j[kind.toStdString()] = list;
    print(j);
    done({{"status", "OK"}});
  }

private:
  static void print(const OJson &j) {
    std::printf("send %s\n", j.dump().c_str());
    std::fflush(stdout);
  }
};

struct Tool {
  NoteMachine &machine;
  EditorMachine &em;
  ChangeLoop &loop;
};

// Runs the event loop until the loop's sends are done.
void settle(ChangeLoop &loop) {
  QCoreApplication::processEvents();
  while (loop.isSending()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::optional<double> number(const QStringList &args, qsizetype &i) {
  if (i >= args.size()) return std::nullopt;
  bool ok = false;
  const double v = args[i].toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  ++i;
  return v;
}

// Runs the step at args[i], advancing i past it. 0, or an exit code.
int runStep(Tool &tool, const QStringList &args, qsizetype &i) {
  EditorMachine &em = tool.em;
  const QString step = args[i++];
  auto layerArg = [&]() -> std::optional<EditorLayer> {
    if (i >= args.size() || !kLayers.contains(args[i])) return std::nullopt;
    return layerFromName(args[i++]);
  };
  if (step == QLatin1String("state")) {
    std::printf("%s\n", state(em).dump().c_str());
    std::fflush(stdout);
    return 0;
  }
  if (step == QLatin1String("mode")) {
    const auto layer = layerArg();
    if (!layer) return usage("mode takes TEXT, PAINT, MIND or FLOW");
    em.switchMode(*layer, {.entity = em.note().entity});
    return 0;
  }
  if (step == QLatin1String("undo") || step == QLatin1String("redo")) {
    const auto layer = layerArg();
    if (!layer) return usage(step + " takes TEXT, PAINT, MIND or FLOW");
    const bool undo = step == QLatin1String("undo");
    if (*layer == EditorLayer::text) undo ? em.historyUndo(EditorLayer::text) : em.historyRedo(EditorLayer::text);
    else if (*layer == EditorLayer::mind) undo ? em.historyUndo(EditorLayer::mind) : em.historyRedo(EditorLayer::mind);
    else if (*layer == EditorLayer::flow) undo ? em.historyUndo(EditorLayer::flow) : em.historyRedo(EditorLayer::flow);
    else if (em.note().drawingController) undo ? em.note().drawingController->undo() : em.note().drawingController->redo();
    return 0;
  }
  if (step == QLatin1String("stroke")) {
    if (i >= args.size()) return usage("stroke needs a tool");
    const auto tool = paint_type::fromName(args[i]);
    if (!tool) return usage("unknown tool " + args[i]);
    ++i;
    std::vector<QPointF> points;
    while (i < args.size()) {
      const auto p = point(args[i]);
      if (!p) break;
      points.push_back(*p);
      ++i;
    }
    if (points.empty()) return usage("stroke needs at least one point X,Y");
    if (!em.note().drawingController) return 0;
    em.note().drawingController->setPaintType(*tool);
    em.note().drawingController->startDraw(points.front());
    for (size_t k = 1; k < points.size(); ++k) em.note().drawingController->drawing(points[k]);
    em.note().drawingController->endDraw(points.back());
    return 0;
  }
  if (step == QLatin1String("wait")) {
    bool ok = false;
    const int ms = i < args.size() ? args[i].toInt(&ok) : -1;
    if (!ok || ms < 0) return usage("wait takes milliseconds");
    ++i;
    spin(ms);
    return 0;
  }
  if (step == QLatin1String("tick")) {
    tool.loop.tick();
    settle(tool.loop);
    return 0;
  }
  if (step == QLatin1String("scroll") || step == QLatin1String("scrollx")) {
    const auto v = number(args, i);
    if (!v) return usage(step + " takes a number");
    // A grown note is written by the controller.
    if (step == QLatin1String("scroll")) {
      em.setPositionY(*v, true);
      em.updatePageY();
    } else {
      em.setPositionX(*v, true);
      em.updatePageX();
    }
    return 0;
  }
  if (step == QLatin1String("zoom")) {
    const auto v = number(args, i);
    if (!v) return usage("zoom takes a number");
    em.setScale(*v, true);
    return 0;
  }
  if (step == QLatin1String("title")) {
    if (i >= args.size()) return usage("title takes a text");
    const QString title = args[i++];
    if (em.note().entity) {
      if (em.note().titleController) em.note().titleController->setText(title);
      tool.machine.saveEditedEntity(em.note().entity, {.title = title});
    }
    return 0;
  }
  return usage("unknown step " + step);
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (const qsizetype i = args.indexOf("--data"); i >= 0) {
    if (i + 1 >= args.size()) return usage();
    const QString dir = args[i + 1];
    if (!QFileInfo(dir).isDir()) return fail(QStringLiteral("no such data folder: %1").arg(dir));
    file::useDataFolder(dir);
    args.remove(i, 2);
  }
  if (const qsizetype i = args.indexOf("--server"); i >= 0) {
    QString why;
    if (i + 1 >= args.size()) return usage("--server takes a URL");
    if (!Deployment::useServer(args[i + 1], &why)) return usage(why);
    args.remove(i, 2);
  }
  bool syncOn = false;
  if (const qsizetype i = args.indexOf("--sync"); i >= 0) {
    if (i + 1 >= args.size() || (args[i + 1] != "on" && args[i + 1] != "off")) return usage("--sync takes on or off");
    syncOn = args[i + 1] == "on";
    args.remove(i, 2);
  }
  if (args.isEmpty()) return usage();
  const QString id = args.takeFirst();
  if (args.isEmpty()) args << QStringLiteral("state");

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
  if (m.state().indexSaveBlocked)
    return fail(QStringLiteral("the index %1 could not be loaded: %2").arg(m.indexName(), m.state().indexError));
  if (!m.getEntityById(id)) return fail(QStringLiteral("no note %1").arg(id));

  // The note area of a window at its first-start size.
  Device::setInfo({{"dpr", 1.0}, {"width", 1160.0}, {"height", 720.0}, {"type", "Pc"}});
  EditorMachine em;
  // Notes are written through the store, which reports failed writes.
  em.setStore(&m);
  QObject::connect(&m, &NoteMachine::writeFailed,
                   [](const QString &message) { std::fprintf(stderr, "korvane-note: %s\n", qPrintable(message)); });
  // Opening as the program does: loading view, the note made current, loaded.
  em.setIsInit(true);
  try {
    m.switchEntity(id);
  } catch (const std::exception &e) {
    return fail(QStringLiteral("note %1 could not be opened: %2").arg(id, QString::fromUtf8(e.what())));
  }
  if (!m.state().currentEntity || m.state().currentEntity->id != id || !m.state().currentEntity->isContentLoaded())
    return fail(QStringLiteral("note %1 could not be read%2").arg(id, m.state().errorTxt.isEmpty() ? "" : ": " + m.state().errorTxt));
  QObject::connect(&em, &EditorMachine::layerUnreadable,
                   [](const QString &message) { std::fprintf(stderr, "korvane-note: %s\n", qPrintable(message)); });
  em.reInit(m.state().currentEntity);
  QCoreApplication::processEvents();

  std::unique_ptr<SyncClient> sync;
  if (syncOn) sync = std::make_unique<PrintingSync>();
  else sync = std::make_unique<StoreSyncClient>(&m);
  ChangeLoop loop(&m, &em, sync.get());
  loop.initCurrentEntityUpdateCheck();
  Tool tool{m, em, loop};
  for (qsizetype i = 0; i < args.size();) {
    int rc = 0;
    guarded(lcTool, "step", [&] { rc = runStep(tool, args, i); });
    if (rc) return rc;
    QCoreApplication::processEvents();
  }
  // Ending in order: the open note is compared once more.
  loop.finalCheck();
  settle(loop);
  // The change sends and the writer's queue end before the tool.
  if (!m.finishPendingWork(NoteServices::of(m).timeouts().connectMs + NoteServices::of(m).timeouts().receiveMs + 5000))
    return fail(QStringLiteral("the store's requests or writes did not finish"));
  return 0;
}
