#include "editor/layer_text_job.h"

#include "base/allocator.h"
#include "base/release_in_slices.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "editor/diagram_layers.h"

#include <utility>

namespace {
struct Written {
  QByteArray text;
  bool unchanged = false;
  layer_steps::Step step;
  QString error;  // set: no text
};
}  // namespace

LayerTextJob::LayerTextJob(QObject *parent) : QObject(parent) {
  connect(&turn_, &QTimer::timeout, this, &LayerTextJob::copySlice);
}

LayerTextJob::~LayerTextJob() { token_.cancel(); }

void LayerTextJob::start(const std::shared_ptr<DiagramLayerObjects> &layer, QByteArray before) {
  cancel();
  layer_ = layer;
  before_ = std::move(before);
  running_ = true;
  collect();
  turn_.start(0);
}

void LayerTextJob::cancel() {
  token_.cancel();
  token_ = jobs::CancelToken();
  turn_.stop();
  running_ = false;
  drop();
  before_.clear();
}

void LayerTextJob::drop() {
  liveComponents_.clear();
  liveLinks_.clear();
  // Many copies go a slice per turn on this thread, which made them.
  release_in_slices::release(std::exchange(components_, {}));
  release_in_slices::release(std::exchange(links_, {}));
}

void LayerTextJob::collect() {
  drop();
  const auto layer = layer_.lock();
  if (!layer) return;
  const CanvasModel &model = layer->context().canvasModel();
  revision_ = layer->watch().revision();
  // Copies of the maps share the model's until it changes them.
  liveComponents_ = model.components();
  liveLinks_ = model.links();
  nextComponent_ = liveComponents_.cbegin();
  nextLink_ = liveLinks_.cbegin();
  components_.reserve(size_t(liveComponents_.size()));
  links_.reserve(size_t(liveLinks_.size()));
}

void LayerTextJob::copySlice() {
  const auto layer = layer_.lock();
  if (!layer) return finish(QStringLiteral("the layer is gone"));
  // A change since the copy began: the copy starts over once the layer has
  // stood still for a while (a drag goes on undisturbed meanwhile).
  if (layer->watch().revision() != revision_) {
    drop();
    revision_ = layer->watch().revision();
    return turn_.start(kQuietMs);
  }
  if (turn_.interval() != 0) {
    collect();
    return turn_.start(0);
  }
  QElapsedTimer clock;
  clock.start();
  int n = 0;
  auto spent = [&] { return ++n % 256 == 0 && clock.elapsed() >= kSliceMs; };
  for (; nextComponent_ != liveComponents_.cend(); ++nextComponent_) {
    components_.push_back(nextComponent_.value()->copy());
    if (spent()) return void(++nextComponent_);
  }
  for (; nextLink_ != liveLinks_.cend(); ++nextLink_) {
    links_.push_back(nextLink_.value()->copy());
    if (spent()) return void(++nextLink_);
  }
  turn_.stop();
  auto data = std::make_shared<DiagramData>();
  data->components = std::exchange(components_, {});
  data->links = std::exchange(links_, {});
  drop();
  const jobs::CancelToken token = token_;
  const quint64 revision = revision_;
  jobs::start<Written>(
      {.pool = jobs::Pool::layerText, .context = this, .token = token},
      [data, before = before_](jobs::Job &) {
        Written w;
        try {
          diagram_text::canonicalize(*data);
          layer_json::Utf8Text text = diagram_text::writeUtf8(*data);
          // The pages of the writing go before the text is put in one
          // array (its blocks freed as they are copied); the copies go back
          // to the window's thread, which made them.
          allocator::returnFreedMemory();
          w.unchanged = text.equals(QByteArrayView(before));
          if (!w.unchanged) {
            w.text = std::move(text).takeBytes();
            w.step = layer_steps::between(before, w.text);
          }
        } catch (const std::exception &e) {
          w.error = QString::fromUtf8(e.what());
        }
        return w;
      },
      [this, token, revision, data](Written w) {
        release_in_slices::release(std::exchange(data->components, {}));
        release_in_slices::release(std::exchange(data->links, {}));
        if (token.isCancelled()) return;
        running_ = false;
        before_.clear();
        if (!w.error.isEmpty()) return emit failed(w.error);
        emit written(w.text, revision, w.unchanged, w.step);
      });
}

void LayerTextJob::finish(const QString &why) {
  cancel();
  emit failed(why);
}
