/*
 * Turns a diagram layer into its JSON text in short turns driven by one timer, with the sort and
 * the final comparison handed to jobs. The path is start, collect, keySlice, the sort job, sorted,
 * writeSlice, compare and the written signal; a failure goes through finish to failed. turn()
 * picks the step from the state: a non-zero timer interval means waiting for the layer to settle,
 * sorting_ that the sort is out, and a set writer_ that records are being written. Each job's
 * answer tests its copy of the token first, so nothing arrives after cancel().
 */
#include "editor/layer_text_job.h"

#include "base/allocator.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "editor/diagram_layers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace {
struct Written {
  QByteArray text;
  bool unchanged = false;
  layer_steps::Step step;
};

// Borrowed pointers: the maps held by the LayerTextJob must stay until these are used.
struct Sorted {
  std::vector<const ComponentData *> components;
  std::vector<const LinkData *> links;
};

// The records of `ids` in id order (UTF-16 units, as the layer text holds
// them). Most comparisons read only the first eight units, packed.
template <typename T, typename Keyed>
std::vector<const T *> inIdOrder(const std::vector<Keyed> &ids) {
  struct Place {
    std::array<std::uint64_t, 2> head{};
    std::uint32_t at = 0;
  };
  std::vector<Place> places(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const QStringView id(ids[i].id);
    Place &p = places[i];
    p.at = std::uint32_t(i);
    // The first unit takes the top 16 bits, so comparing the numbers compares the units in order:
    // "ab" packs to 0x0061006200000000. Units a short id lacks stay zero.
    for (qsizetype u = 0; u < std::min<qsizetype>(id.size(), 8); ++u)
      p.head[std::size_t(u / 4)] |= std::uint64_t(id.utf16()[u]) << (48 - 16 * (u % 4));
  }
  std::sort(places.begin(), places.end(), [&ids](const Place &a, const Place &b) {
    // Equal heads settle nothing, since ids may differ from the ninth unit on; the full ids then
    // decide.
    if (a.head != b.head) return a.head < b.head;
    return diagram_text::idLess(ids[a.at].id, ids[b.at].id);
  });
  std::vector<const T *> out;
  out.reserve(places.size());
  for (const Place &p : places) out.push_back(ids[p.at].record);
  return out;
}
}  // namespace

LayerTextJob::LayerTextJob(QObject *parent) : QObject(parent) {
  connect(&turn_, &QTimer::timeout, this, &LayerTextJob::turn);
}

LayerTextJob::~LayerTextJob() { token_.cancel(); }

void LayerTextJob::start(const std::shared_ptr<DiagramLayerObjects> &layer, QByteArray before) {
  cancel();
  layer_ = layer;
  before_ = std::move(before);
  running_ = true;
  // With a null layer this collects nothing, and the first turn reports the failure, so failed()
  // is not emitted from inside start().
  collect();
  turn_.start(0);
}

void LayerTextJob::cancel() {
  token_.cancel();
  // Jobs already out hold the cancelled token; the next write needs a fresh one.
  token_ = jobs::CancelToken();
  turn_.stop();
  running_ = false;
  drop();
  before_.clear();
}

void LayerTextJob::drop() {
  liveComponents_.clear();
  liveLinks_.clear();
  componentIds_.clear();
  linkIds_.clear();
  components_.clear();
  links_.clear();
  written_ = 0;
  writer_.reset();
  sorting_ = false;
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
  // The iterators walk this object's own copies, so they stay valid when the model changes its
  // maps.
  nextComponent_ = liveComponents_.cbegin();
  nextLink_ = liveLinks_.cbegin();
  componentIds_.reserve(size_t(liveComponents_.size()));
  linkIds_.reserve(size_t(liveLinks_.size()));
}

void LayerTextJob::turn() {
  const auto layer = layer_.lock();
  if (!layer) return finish(QStringLiteral("the layer is gone"));
  // A change since the walk began: it starts over once the layer has stood
  // still for a while (a drag goes on undisturbed meanwhile).
  if (layer->watch().revision() != revision_) {
    drop();
    // Taking the new revision makes each further change restart the wait; collect() runs after one
    // whole interval without a change.
    revision_ = layer->watch().revision();
    return turn_.start(kQuietMs);
  }
  if (turn_.interval() != 0) {
    collect();
    return turn_.start(0);
  }
  if (sorting_) return turn_.stop();
  if (writer_) writeSlice();
  else keySlice();
}

void LayerTextJob::keySlice() {
  QElapsedTimer clock;
  clock.start();
  int n = 0;
  auto spent = [&] { return ++n % 1024 == 0 && clock.elapsed() >= kSliceMs; };
  for (; nextComponent_ != liveComponents_.cend(); ++nextComponent_) {
    componentIds_.push_back({nextComponent_.key(), nextComponent_.value().get()});
    // Returning skips the loop's own increment, so the iterator moves on here; otherwise the next
    // turn would take this record twice.
    if (spent()) return void(++nextComponent_);
  }
  for (; nextLink_ != liveLinks_.cend(); ++nextLink_) {
    linkIds_.push_back({nextLink_.key(), nextLink_.value().get()});
    if (spent()) return void(++nextLink_);
  }
  turn_.stop();
  sorting_ = true;
  // The ids go to the job (their texts are shared, never the records).
  auto ids = std::make_shared<std::pair<std::vector<Keyed<ComponentData>>, std::vector<Keyed<LinkData>>>>(
      std::exchange(componentIds_, {}), std::exchange(linkIds_, {}));
  const jobs::CancelToken token = token_;
  jobs::start<Sorted>(
      {.pool = jobs::Pool::layerText, .context = this, .token = token},
      [ids](jobs::Job &) {
        Sorted s{inIdOrder<ComponentData>(ids->first), inIdOrder<LinkData>(ids->second)};
        *ids = {};
        return s;
      },
      [this, token](Sorted s) {
        if (token.isCancelled() || !sorting_) return;
        sorted(std::move(s.components), std::move(s.links));
      });
}

void LayerTextJob::sorted(std::vector<const ComponentData *> components, std::vector<const LinkData *> links) {
  sorting_ = false;
  components_ = std::move(components);
  links_ = std::move(links);
  written_ = 0;
  writer_ = std::make_unique<layer_json::Writer>();
  writer_->beginObject();
  writer_->key("components");
  writer_->beginArray();
  // writeSlice() opens the links after writing the last component, which never comes when there
  // are none, so it is done here.
  if (components_.empty()) {
    writer_->endArray();
    writer_->key("links");
    writer_->beginArray();
  }
  turn_.start(0);
}

void LayerTextJob::writeSlice() {
  QElapsedTimer clock;
  clock.start();
  layer_json::Writer &w = *writer_;
  // One counter runs over both lists: with 3 components and 2 links, index 3 is links_[0].
  const std::size_t count = components_.size(), all = count + links_.size();
  try {
    while (written_ < all) {
      const std::size_t i = written_++;
      if (i < count) {
        components_[i]->write(w);
        if (i + 1 == count) {
          w.endArray();
          w.key("links");
          w.beginArray();
        }
      } else {
        links_[i - count]->write(w);
      }
      // If this returns just after the last record, the next turn skips the loop and closes the
      // text.
      if (written_ % 256 == 0 && clock.elapsed() >= kSliceMs) return;
    }
    w.endArray();
    w.endObject();
  } catch (const std::exception &e) {
    return finish(QString::fromUtf8(e.what()));
  }
  compare();
}

void LayerTextJob::compare() {
  turn_.stop();
  auto text = std::make_shared<layer_json::Utf8Text>(writer_->take());
  // With the maps released and the timer stopped, later changes to the layer do not restart this
  // write; the answer names the revision the text was made from.
  drop();
  const jobs::CancelToken token = token_;
  const quint64 revision = revision_;
  jobs::start<Written>(
      {.pool = jobs::Pool::layerText, .context = this, .token = token},
      [text, before = before_](jobs::Job &) {
        Written w;
        w.unchanged = text->equals(QByteArrayView(before));
        if (!w.unchanged) {
          w.text = std::move(*text).takeBytes();
          w.step = layer_steps::between(before, w.text);
        }
        *text = layer_json::Utf8Text();
        // The pages of the text's blocks go back at once.
        allocator::returnFreedMemory();
        return w;
      },
      [this, token, revision](Written w) {
        if (token.isCancelled()) return;
        // Cleared before the signal, so a receiver may call start() again from its slot.
        running_ = false;
        before_.clear();
        emit written(w.text, revision, w.unchanged, w.step);
      });
}

void LayerTextJob::finish(const QString &why) {
  cancel();
  emit failed(why);
}
