// Whether a diagram layer changed since it was loaded: the model, any
// component or link put in it notified, or the policy set
// reported a change it made without a notification (a body clearing a line's
// palette label). Once changed, a layer stays changed until the next load;
// the change loop compares the written text from then on. The revision moves
// with every change counted (and at a load), never back: no two states of any
// layer share one.
#pragma once
#include "base/notifier.h"

#include <QtGlobal>
#include <memory>

class CanvasModel;

class DiagramChangeWatch {
public:
  DiagramChangeWatch() = default;
  ~DiagramChangeWatch();
  DiagramChangeWatch(const DiagramChangeWatch &) = delete;
  DiagramChangeWatch &operator=(const DiagramChangeWatch &) = delete;

  // Starts over on the model as it now is: unchanged.
  void loaded(const std::shared_ptr<CanvasModel> &model);
  // Stops watching.
  void clear();
  void markChanged();
  bool isChanged() const { return changed_; }
  quint64 revision() const { return revision_; }
  // The revision the note's stored text holds: the load's, then what the
  // change loop wrote.
  void stored(quint64 revision) { stored_ = revision; }
  bool isStored() const { return stored_ == revision_; }

  // While one lives, notifications do not count: for what changes only the
  // transient highlights (hiding them as the layer leaves the top).
  class Quiet {
  public:
    explicit Quiet(DiagramChangeWatch &watch) : watch_(watch), was_(watch.quiet_) { watch_.quiet_ = true; }
    ~Quiet() { watch_.quiet_ = was_; }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

  private:
    DiagramChangeWatch &watch_;
    bool was_;
  };

private:
  std::weak_ptr<CanvasModel> model_;
  Notifier::Handle modelHandle_ = 0, recordsHandle_ = 0;
  bool changed_ = false;
  bool quiet_ = false;
  quint64 revision_ = 0;
  quint64 stored_ = 0;
};
