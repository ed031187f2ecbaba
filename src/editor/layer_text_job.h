// The text of a large diagram layer, written off the window's thread. The
// layer's records are copied on the window's thread a few milliseconds per
// event-loop turn, walking the model's maps as they were when the copy began;
// a change to the layer meanwhile (its revision moved) starts the copy over
// once the layer stands still, so the copy is one state the layer had. A job then sorts the
// copy by id, writes its text (UTF-8) and compares it with the text the caller holds,
// and finds the records that differ between the two (the undo step).
// One write at a time: a new start, cancel() or the object's end drops the
// one under way, and nothing of it is answered.
#pragma once
#include "base/job.h"
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/diagram_history.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class DiagramLayerObjects;

class LayerTextJob : public QObject {
  Q_OBJECT
public:
  // Window's-thread time one turn of copying may take.
  static constexpr int kSliceMs = 6;
  // How long the layer must stand still before a copy it disturbed starts over.
  static constexpr int kQuietMs = 300;

  explicit LayerTextJob(QObject *parent = nullptr);
  ~LayerTextJob() override;

  // Writes the layer as it stands now; `before` is the text the caller
  // holds for it.
  void start(const std::shared_ptr<DiagramLayerObjects> &layer, QByteArray before);
  void cancel();
  bool isRunning() const { return running_; }

signals:
  // The layer's text at `revision`; `unchanged` when it equals `before`
  // (the text is then not made again: empty), else `step` leads from
  // `before` to it.
  void written(const QByteArray &text, quint64 revision, bool unchanged, const layer_steps::Step &step);
  // The layer cannot be written (a record the text cannot hold), or it went
  // away during the copy: nothing to store.
  void failed(const QString &why);

private:
  void copySlice();
  void collect();
  // Lets go of the maps and the copies so far.
  void drop();
  void finish(const QString &why);

  std::weak_ptr<DiagramLayerObjects> layer_;
  QByteArray before_;
  quint64 revision_ = 0;
  bool running_ = false;
  QTimer turn_;
  // The model's maps as they were (shared with the model until it changes
  // them), where the copy has got to, and the copies so far.
  CanvasModel::ComponentMap liveComponents_;
  CanvasModel::LinkMap liveLinks_;
  CanvasModel::ComponentMap::const_iterator nextComponent_;
  CanvasModel::LinkMap::const_iterator nextLink_;
  std::vector<std::shared_ptr<ComponentData>> components_;
  std::vector<std::shared_ptr<LinkData>> links_;
  jobs::CancelToken token_;
};
