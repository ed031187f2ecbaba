// FileDragTarget: the drop target for files dragged from the desktop onto the
// note area (the page and its side column). It watches the drags that reach
// the window: while one carrying file addresses is over the note area it
// covers the area with a box of kBoxColor reading "插入文件/图片（末尾）" (the
// note is hidden beneath it), as high as the content height and 60 wider than
// the content width; leaving the area or the window, or dropping, ends it.
// Drags without addresses (the flowchart's shape palette) pass on untouched,
// and so do drags over anything that lies above the note area.
//
// A drop hands its addresses to a FileDropQueue (file_drop.h) over the page's
// insert commands: the note shows its text layer and the files are added at
// the end of its text in drop order; refusals go to the toasts as errors.
#pragma once
#include <QPointer>
#include <QWidget>
#include <memory>

class EditorMachine;
class FileDropQueue;
class InsertCommands;
class QDropEvent;
class QWindow;
class ToastService;

class FileDragTarget : public QWidget {
  Q_OBJECT
public:
  static constexpr QRgb kBoxColor = 0xB572A0D5;
  static QString boxText();

  // Over `area` (its parent); the content size and the layer switch come from
  // `editor`, the blocks from `inserts`.
  FileDragTarget(QWidget *area, EditorMachine *editor, InsertCommands *inserts);
  ~FileDragTarget() override;

  // Where refusals go (none: not shown).
  void setToasts(ToastService *toasts);
  // Files are being dragged over the note area.
  bool isHovering() const { return hovering_; }
  // The box while hovering, in the area's coordinates.
  QRect boxRect() const;
  FileDropQueue &queue() const { return *queue_; }

signals:
  void hoveringChanged(bool hovering);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  class Sink;
  // Follows the window the area lives in (made, shown or changed later).
  void watchWindow();
  // A drag or drop event that reached the window; true when it is ours.
  bool windowDragEvent(QEvent *event);
  bool isOverArea(QPointF windowPos) const;
  void setHovering(bool hovering);

  QWidget *area_;
  QPointer<EditorMachine> em_;
  std::unique_ptr<Sink> sink_;
  FileDropQueue *queue_ = nullptr;
  QPointer<QWindow> window_;
  bool hovering_ = false;
  bool forwarding_ = false;
};
