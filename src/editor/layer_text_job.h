// The text of a large diagram layer, made without holding the window's
// thread and without a copy of the layer's records. The records' ids are
// taken on the window's thread a few milliseconds per event-loop turn and
// sorted on a job; the records are then written (UTF-8, in id order) on the
// window's thread, a few milliseconds per turn, straight into the text. A
// change to the layer meanwhile (its revision moved) starts over once the
// layer stands still, so the text is one state the layer had. A job then
// compares it with the text the caller holds and finds the records that
// differ between the two (the undo step).
// One write at a time: a new start, cancel() or the object's end drops the
// one under way, and nothing of it is answered.
#pragma once
#include "base/job.h"
#include "diagram_editor/canvas_context/canvas_model.h"
#include "diagram_editor/canvas_context/diagram_history.h"
#include "diagram_editor/canvas_context/layer_writer.h"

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
  // One id and its record, as sorted.
  template <typename T>
  struct Keyed {
    QString id;
    const T *record;
  };
  void turn();
  void keySlice();
  void writeSlice();
  void sorted(std::vector<const ComponentData *> components, std::vector<const LinkData *> links);
  void compare();
  void collect();
  // Lets go of the maps, the ids and the text so far.
  void drop();
  void finish(const QString &why);

  std::weak_ptr<DiagramLayerObjects> layer_;
  QByteArray before_;
  quint64 revision_ = 0;
  bool running_ = false;
  bool sorting_ = false;
  QTimer turn_;
  // The model's maps as they were (shared with the model until it changes
  // them; they keep the records alive), where the walk has got to, the ids
  // taken so far, then the records in id order and the text written so far.
  CanvasModel::ComponentMap liveComponents_;
  CanvasModel::LinkMap liveLinks_;
  CanvasModel::ComponentMap::const_iterator nextComponent_;
  CanvasModel::LinkMap::const_iterator nextLink_;
  std::vector<Keyed<ComponentData>> componentIds_;
  std::vector<Keyed<LinkData>> linkIds_;
  std::vector<const ComponentData *> components_;
  std::vector<const LinkData *> links_;
  std::size_t written_ = 0;
  std::unique_ptr<layer_json::Writer> writer_;
  jobs::CancelToken token_;
};
