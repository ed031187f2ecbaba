/*
 * Imitates a desktop file drag by sending enter, move and drop events to the native window, so
 * that Qt's own routing finds the widget under the point. Parsing only queues the action; running
 * it checks acceptance after the events and then waits for the files to be stored. The hover
 * report is a separate read of the drag target's highlight.
 */
#include "drop_actions.h"

#include "dataMachine/machine.h"
#include "note_page/file_drag_target.h"
#include "note_page/file_drop.h"
#include "note_page/note_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QWindow>

namespace drop_actions {

page_actions::Parsed parse(const QString &flag, const QString &value, std::vector<page_actions::Action> &out,
                           QString &error) {
  if (flag != "--drop") return page_actions::Parsed::notShared;
  const QStringList paths = value.split(u',');
  // One blank entry rejects the whole value: "a.png,,b.png" queues nothing. Whether the files
  // exist is not checked here.
  for (const QString &path : paths)
    if (path.trimmed().isEmpty()) {
      error = QStringLiteral("--drop takes PATH[,PATH...]");
      return page_actions::Parsed::bad;
    }
  out.push_back({"drop", value, {}});
  return page_actions::Parsed::ok;
}

std::optional<QString> run(const page_actions::Action &action, NotePage *page, bool &handled) {
  // Set before anything can fail, so the caller can tell "not a drop" from a drop that failed and
  // does not offer it to the next runner.
  handled = action.kind == "drop";
  if (!handled) return std::nullopt;
  if (!page || !page->isVisible()) return QStringLiteral("no note page to drop on");
  QWidget *window = page->window();
  QWindow *handle = window->windowHandle();
  if (!handle) return QStringLiteral("no window to drop on");
  QList<QUrl> urls;
  for (const QString &path : action.value.split(u','))
    urls << QUrl::fromLocalFile(QDir::current().absoluteFilePath(path));
  // The events keep only a pointer to this object, so it has to outlive all three sends, which are
  // synchronous.
  QMimeData data;
  data.setUrls(urls);
  // The events are addressed to the window, so the page's centre is converted to window
  // coordinates.
  const QPoint at = page->mapTo(window, page->rect().center());
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  // Cleared before sending, so that an accepted state afterwards comes from a receiver. The move
  // and the drop do the same.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(handle, &enter);
  QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  move.setAccepted(false);
  QCoreApplication::sendEvent(handle, &move);
  if (!enter.isAccepted() || !move.isAccepted()) return QStringLiteral("the note area took no file drag");
  QDropEvent drop(at, actions, &data, Qt::NoButton, Qt::NoModifier);
  drop.setAccepted(false);
  QCoreApplication::sendEvent(handle, &drop);
  if (!drop.isAccepted()) return QStringLiteral("the note area took no file drop");
  FileDragTarget *target = page->fileDragTarget();
  // The blocks come when their copies are whole.
  if (!page_actions::waitFor([&] { return target->queue().pending() == 0 && StoredFiles::pendingCopies() == 0; }, 60000))
    return QStringLiteral("the dropped files were not handled within 60 s");
  return std::nullopt;
}

OJson hover(NotePage *page) {
  FileDragTarget *target = page ? page->fileDragTarget() : nullptr;
  if (!target || !target->isHovering()) return nullptr;
  // The box is clipped to the target, then shifted into its parent's coordinates. With a large
  // target at (0,50), a 100x40 box at (-10,20) becomes x 0, y 70, width 90, height 40.
  const QRect box = target->boxRect().intersected(target->rect()).translated(target->pos());
  OJson out = OJson::object();
  out["x"] = box.x();
  out["y"] = box.y();
  out["w"] = box.width();
  out["h"] = box.height();
  // Padding to eight digits keeps a leading zero: 0x0A1B2C3D gives "#0A1B2C3D".
  out["color"] = QStringLiteral("#%1").arg(FileDragTarget::kBoxColor, 8, 16, QLatin1Char('0')).toUpper().toStdString();
  out["text"] = FileDragTarget::boxText().toStdString();
  return out;
}

}  // namespace drop_actions
