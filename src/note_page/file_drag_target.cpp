/*
 * Watches drags over the window, covers the note area with a box while files are over it, and
 * queues what is dropped. Event filters on the area and on its native window do the work:
 * eventFilter keeps the watched window current and gives window events to windowDragEvent. That
 * tests each drag for addresses and position, then switches the box through setHovering or hands
 * the addresses to the queue. The queue answers later through Sink, which passes each step to the
 * editor, the insert commands or the toasts.
 */
#include "note_page/file_drag_target.h"

#include "base/guarded.h"
#include "editor/editor_machine.h"
#include "base/focus_node.h"
#include "note_page/file_drop.h"
#include "note_page/insert_commands.h"
#include "ui_kit/toast.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QWindow>

Q_LOGGING_CATEGORY(lcDragTarget, "note_page.drag_target", QtWarningMsg)

// The drop's steps on the page: the controller's layer switch, the insert
// commands' end insertions, the toasts.
class FileDragTarget::Sink : public FileDropSink {
public:
  Sink(EditorMachine *editor, InsertCommands *inserts) : em_(editor), inserts_(inserts) {}
  void showTextLayer() override {
    // Switches only when another layer is showing, so a drop onto the text layer causes no
    // needless switch.
    if (em_ && em_->layers().mode != EditorLayer::text) em_->switchMode(EditorLayer::text);
  }
  void saveNewImage(const QString &path, std::function<void(const QString &)> done) override {
    if (inserts_) inserts_->saveNewImage(path, std::move(done));
  }
  void insertEndImage(const QString &url) override {
    // The true asks for an insert at the end of the note, so no selection is needed.
    if (inserts_) inserts_->insertImg(url, true);
  }
  void saveEndFile(const QString &path, qint64 size, const QString &name, const QString &extension) override {
    if (inserts_) inserts_->saveInsertFile(path, size, name, extension, true);
  }
  void refuse(const QString &message) override {
    if (toasts) toasts->error(message);
  }
  ToastService *toasts = nullptr;

private:
  // Files are handled on later turns, when the editor or the commands may be gone; these pointers
  // then read null and the step does nothing.
  QPointer<EditorMachine> em_;
  QPointer<InsertCommands> inserts_;
};

namespace {
// The files a drag carries (any address; a drag of text or shapes carries none).
bool carriesFiles(const QMimeData *data) { return data && data->hasUrls() && !data->urls().isEmpty(); }

// Asks for a copy where the source offers one, since a source told "move" may remove its
// originals. Otherwise the action already proposed stays.
void acceptCopy(QDropEvent *event) {
  if (event->possibleActions() & Qt::CopyAction) event->setDropAction(Qt::CopyAction);
  event->accept();
}
}  // namespace

QString FileDragTarget::boxText() { return QStringLiteral("插入文件/图片（末尾）"); }

FileDragTarget::FileDragTarget(QWidget *area, EditorMachine *editor, InsertCommands *inserts)
    : QWidget(area), area_(area), em_(editor), sink_(std::make_unique<Sink>(editor, inserts)) {
  setObjectName(QStringLiteral("fileDragTarget"));
  // childAt skips a widget with this attribute, so the raised box never hides the note area from
  // isOverArea.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  queue_ = new FileDropQueue(*sink_, this);
  hide();
  area_->installEventFilter(this);
  watchWindow();
}

FileDragTarget::~FileDragTarget() {
  if (window_) window_->removeEventFilter(this);
}

void FileDragTarget::setToasts(ToastService *toasts) { sink_->toasts = toasts; }

QRect FileDragTarget::boxRect() const {
  if (!em_) return {};
  // The fraction is dropped before 60 is added: a content width of 700.6 gives a box 760 wide.
  return QRect(0, 0, int(em_->geometry().contentWidth) + 60, int(em_->geometry().contentHeight));
}

void FileDragTarget::watchWindow() {
  // The handle is null until the native window exists. window_ is then null too, and a later Show,
  // ParentChange or WinIdChange of the area brings the filter to the right window.
  QWindow *now = area_->window()->windowHandle();
  if (now == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = now;
  if (window_) window_->installEventFilter(this);
}

bool FileDragTarget::eventFilter(QObject *watched, QEvent *event) {
  if (watched == area_) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
      watchWindow();
      break;
    case QEvent::Resize:
      // Needed only while the box shows; setHovering takes the area's size afresh each time it
      // appears.
      if (hovering_) setGeometry(area_->rect());
      break;
    case QEvent::Hide:
      setHovering(false);
      break;
    default:
      break;
    }
    return false;
  }
  if (watched == window_ && !forwarding_) {
    bool ours = false;
    guarded(lcDragTarget, "file drag", [&] { ours = windowDragEvent(event); });
    return ours;
  }
  return false;
}

bool FileDragTarget::windowDragEvent(QEvent *event) {
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
    auto *drag = static_cast<QDragMoveEvent *>(event);
    if (!carriesFiles(drag->mimeData()) || !isOverArea(drag->position())) {
      setHovering(false);
      return false;
    }
    if (!hovering_ && event->type() == QEvent::DragMove && window_) {
      // The drag comes from elsewhere in the window: whatever held it lets it go.
      QDragLeaveEvent leave;
      // sendEvent delivers at once, so the flag covers just this one event: eventFilter lets it
      // through to the window instead of reading it as the end of our own drag.
      forwarding_ = true;
      QCoreApplication::sendEvent(window_, &leave);
      forwarding_ = false;
    }
    acceptCopy(drag);
    setHovering(true);
    return true;
  }
  case QEvent::DragLeave:
    setHovering(false);
    return false;
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    if (!carriesFiles(drop->mimeData()) || !isOverArea(drop->position())) {
      setHovering(false);
      return false;
    }
    acceptCopy(drop);
    // The addresses are copied out now because the mime data belongs to the drag, while the files
    // are handled after this event.
    const QList<QUrl> urls = drop->mimeData()->urls();
    setHovering(false);
    queue_->drop(urls);
    // The files came from another program: the window and the text take the keyboard.
    area_->window()->activateWindow();
    if (auto *node = qobject_cast<FocusNode *>(em_ ? em_->note().editorFocusNode.data() : nullptr)) node->requestFocus();
    return true;
  }
  default:
    return false;
  }
}

bool FileDragTarget::isOverArea(QPointF windowPos) const {
  if (!area_->isVisible()) return false;
  QWidget *top = area_->window();
  // childAt gives the topmost child at the point. A widget of another branch lying over the area
  // is found instead of it, and the drag is not ours.
  QWidget *at = top->childAt(windowPos.toPoint());
  return at && (at == area_ || area_->isAncestorOf(at));
}

void FileDragTarget::setHovering(bool hovering) {
  // Move events repeat while the drag goes on; this return keeps hoveringChanged to real changes.
  if (hovering == hovering_) return;
  hovering_ = hovering;
  if (hovering) {
    setGeometry(area_->rect());
    raise();
  }
  setVisible(hovering);
  emit hoveringChanged(hovering);
}

void FileDragTarget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The note beneath is hidden; the box shows in its place.
  p.fillRect(rect(), palette().window());
  const QRect box = boxRect();
  // kBoxColor has alpha 0xB5 (181 of 255), so it needs the opaque fill before it or the note would
  // shine through.
  p.fillRect(box, QColor::fromRgba(kBoxColor));
  p.setPen(palette().color(QPalette::WindowText));
  // The text is centred in the part of the box that can be seen: a box of 900 by 5000 in an area
  // of 1000 by 800 centres it in 900 by 800.
  p.drawText(box.intersected(rect()), Qt::AlignCenter, boxText());
}
