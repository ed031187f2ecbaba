/*
 * Turns document nodes into the boxes a text layer shows. A builder checks the node's type,
 * collects that build's inputs and wraps them in a BoxContent, which can create a widget from them
 * or hand them to one it made before. Image nodes go to an empty block, a link or a local file
 * depending on their source text. MediaBlocks is the shared context: the inputs point back to it
 * for the store, the fetcher, toasts and the block width.
 */
#include "media_blocks/media_blocks.h"

#include "dataMachine/machine.h"
#include "media_blocks/empty_image.h"
#include "media_blocks/file_card.h"
#include "media_blocks/image_component.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"

#include <QPointer>
#include <cmath>

namespace {
// The block contents: one build's inputs and the widget they go to (made once
// per node, then handed each build's inputs).
template <typename Widget, typename Inputs, int Height>
class FixedContent : public BoxContent {
public:
  explicit FixedContent(Inputs inputs) : inputs_(std::move(inputs)) {}
  qreal heightForWidth(qreal) const override { return Height; }
  QWidget *createWidget(QWidget *parent) override { return new Widget(inputs_, parent); }
  // Accepts a widget only when it has this type and already shows the same node object; the nodes
  // are compared by pointer, so an equal copy is refused.
  bool reuseWidget(QWidget *widget) override {
    auto *w = qobject_cast<Widget *>(widget);
    if (!w || w->inputs().node != inputs_.node) return false;
    w->setInputs(inputs_);
    return true;
  }

private:
  Inputs inputs_;
};
using FileContent = FixedContent<NewFileComponent, FileInputs, NewFileComponent::kHeight>;
using EmptyImageContent = FixedContent<EmptyImageComponent, EmptyImageInputs, EmptyImageComponent::kHeight>;

class ImageContent : public BoxContent {
public:
  explicit ImageContent(ImageInputs inputs) : inputs_(std::move(inputs)) {}
  qreal heightForWidth(qreal width) const override {
    // A loading image has a fixed height, because its shown size does not count until the source
    // is there.
    if (inputs_.node->isLoading()) return 200;
    QSizeF size = block_source::reduceSize(inputs_.node->altText());
    if (inputs_.isVideo) size.setHeight(size.height() - 100);
    // A video shown takes its frame's size, which follows the video's ratio.
    if (inputs_.isVideo && widget_ && widget_->frame()) size = widget_->frame()->shownSize();
    // Too wide a picture shrinks in proportion: 1200 x 600 in a width of 900 becomes 900 x 450.
    // The check for a positive width keeps the division valid.
    if (size.width() > width && size.width() > 0) size = QSizeF(width, size.height() * width / size.width());
    return std::max<qreal>(24, size.height());
  }
  QWidget *createWidget(QWidget *parent) override { return widget_ = new ImageComponent(inputs_, parent); }
  bool reuseWidget(QWidget *widget) override {
    auto *w = qobject_cast<ImageComponent *>(widget);
    // A new source needs a new picture or player.
    if (!w || w->inputs().node != inputs_.node || w->inputs().url != inputs_.url) return false;
    w->setInputs(inputs_);
    widget_ = w;
    return true;
  }

private:
  ImageInputs inputs_;
  // Kept so that heightForWidth can ask a video's frame for its size. It turns null when the
  // widget is deleted, and the height then comes from the alt text again.
  QPointer<ImageComponent> widget_;
};

// Writes the selection state and colour to both the view and the widget's inputs, so the two
// agree. Without selection styles both keep their default colours.
template <typename Inputs> void fillLook(Inputs &in, const ComponentContext &c, ComponentView &v, MediaBlocks *blocks) {
  v.kind = ComponentKind::box;
  v.selected = c.nodeSelection.has_value();
  in.selected = v.selected;
  if (c.extensions && c.extensions->selectionStyles) {
    v.selectionColor = c.extensions->selectionStyles->selectionColor;
    in.selectionColor = v.selectionColor;
    in.caretColor = c.extensions->selectionStyles->caretColor;
  }
  in.blocks = blocks;
  // The callback holds the document by plain pointer, so it must not run after the document is
  // gone.
  const MutableDocument *doc = c.document;
  in.documentChanged = [doc] {
    if (doc) doc->reportChange();
  };
}
}  // namespace

MediaBlocks::MediaBlocks(NoteMachine *store, MediaFactory *media, MediaBlockHost *host, QObject *parent)
    : QObject(parent), store_(store), media_(media), host_(host) {
  // Without a store the fetcher gets no downloader and dataFolder() is empty.
  if (!store_) return;
  fetcher_.setDownloader(block_source::storeDownloader(store_));
  fetcher_.setStore(store_);
}

block_source::CloudConfig MediaBlocks::cloud() const { return block_source::CloudConfig::fromDeployment(); }

QString MediaBlocks::dataFolder() const { return store_ ? store_->state().localPath : QString(); }

void MediaBlocks::toast(ToastKind kind, const QString &text) const {
  if (host_) host_->toast(kind, text);
}

void MediaBlocks::setWidth(qreal width) {
  // NaN, infinity and an unchanged width are dropped, so widthChanged means a real change to a
  // finite value.
  if (!std::isfinite(width) || width == width_) return;
  width_ = width;
  emit widthChanged(width_);
}

NodeComponentBuilder MediaBlocks::fileBuilder() {
  // The builder may outlive this object; the guarded pointer then gives null, which the node
  // builders accept.
  QPointer<MediaBlocks> self(this);
  return [self](const ComponentContext &c) { return file_node::fileNodeBuilder(c, self.data()); };
}

NodeComponentBuilder MediaBlocks::imageBuilder() {
  QPointer<MediaBlocks> self(this);
  return [self](const ComponentContext &c) { return image_node::imageNodeBuilder(c, self.data()); };
}

namespace file_node {
std::optional<ComponentView> fileNodeBuilder(const ComponentContext &c, MediaBlocks *blocks) {
  auto node = std::dynamic_pointer_cast<FileNode>(c.documentNode);
  if (!node) return std::nullopt;
  ComponentView v;
  FileInputs in;
  in.node = node;
  fillLook(in, c, v, blocks);
  v.content = std::make_shared<FileContent>(std::move(in));
  return v;
}
}  // namespace file_node

namespace image_node {
std::optional<ComponentView> imageNodeBuilder(const ComponentContext &c, MediaBlocks *blocks) {
  auto node = std::dynamic_pointer_cast<ImageNode>(c.documentNode);
  if (!node) return std::nullopt;
  ComponentView v;
  // No source yet: the block offers the choice of one instead of a picture.
  if (node->imageUrl().isEmpty()) {
    EmptyImageInputs in;
    in.node = node;
    fillLook(in, c, v, blocks);
    v.content = std::make_shared<EmptyImageContent>(std::move(in));
    return v;
  }
  ImageInputs in;
  in.node = node;
  fillLook(in, c, v, blocks);
  const QString src = node->imageUrl();
  // A source without the {FILE} marker is a link, which needs no fetching here and so is never
  // left loading.
  in.link = !src.contains(QLatin1String("{FILE}"));
  const auto cloud = blocks ? blocks->cloud() : block_source::CloudConfig{};
  if (in.link) {
    in.url = block_source::reduceLinkUrl(src);
    node->setIsLoading(false);
  } else if (blocks) {
    // The callback holds the node weakly, so a pending fetch neither keeps a removed node alive
    // nor touches it.
    std::weak_ptr<ImageNode> weak = node;
    in.url = block_source::reduceImageUrl(src, blocks->dataFolder(), cloud, blocks->fetcher(), [weak] {
      if (auto n = weak.lock()) n->setIsLoading(false);
    });
    // An empty address means the file is not there yet; the node stays loading until a later build
    // resolves it or the callback clears the flag.
    node->setIsLoading(in.url.isEmpty());
  }
  in.isVideo = block_source::isVideo(in.url.toLower());
  // The domain must be checked for emptiness first, since every string contains the empty string
  // and each source would count as cloud.
  in.isCloud = (!cloud.domain.isEmpty() && src.contains(cloud.domain)) || src.contains(QLatin1String("{Link}"));
  v.content = std::make_shared<ImageContent>(std::move(in));
  return v;
}
}  // namespace image_node
