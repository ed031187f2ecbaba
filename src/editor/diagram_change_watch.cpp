/*
 * Listens to a canvas model's general and record notifications and turns each one, unless quieted,
 * into a new revision drawn from one counter shared by all watches.
 */
#include "editor/diagram_change_watch.h"

#include "diagram_editor/canvas_context/canvas_model.h"

namespace {
quint64 nextRevision() {
  static quint64 last = 0;
  return ++last;
}
}  // namespace

DiagramChangeWatch::~DiagramChangeWatch() { clear(); }

void DiagramChangeWatch::markChanged() {
  changed_ = true;
  revision_ = nextRevision();
}

void DiagramChangeWatch::clear() {
  if (auto m = model_.lock()) {
    m->removeListener(modelHandle_);
    m->removeRecordListener(recordsHandle_);
  }
  model_.reset();
  changed_ = false;
}

void DiagramChangeWatch::loaded(const std::shared_ptr<CanvasModel> &model) {
  clear();
  if (!model) return;
  model_ = model;
  revision_ = nextRevision();
  stored_ = revision_;
  // Both listeners capture this, so clear() has to remove them before the watch dies or moves on
  // to another model.
  const auto changed = [this] {
    if (!quiet_) markChanged();
  };
  modelHandle_ = model->addListener(changed);
  recordsHandle_ = model->addRecordListener([changed](const ComponentData *, const LinkData *) { changed(); });
}
