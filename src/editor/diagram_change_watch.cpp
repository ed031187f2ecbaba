#include "editor/diagram_change_watch.h"

#include "diagram_editor/canvas_context/canvas_model.h"

DiagramChangeWatch::~DiagramChangeWatch() { clear(); }

void DiagramChangeWatch::clear() {
  for (const Watched &w : records_)
    if (auto r = w.record.lock()) r->removeListener(w.handle);
  records_.clear();
  if (auto m = model_.lock()) m->removeListener(modelHandle_);
  model_.reset();
  changed_ = false;
}

void DiagramChangeWatch::loaded(const std::shared_ptr<CanvasModel> &model) {
  clear();
  if (!model) return;
  model_ = model;
  const auto changed = [this] {
    if (!quiet_) changed_ = true;
  };
  modelHandle_ = model->addListener(changed);
  records_.reserve(size_t(model->components().size() + model->links().size()));
  for (const auto &c : model->components()) records_.push_back({c, c->addListener(changed)});
  for (const auto &l : model->links()) records_.push_back({l, l->addListener(changed)});
}
