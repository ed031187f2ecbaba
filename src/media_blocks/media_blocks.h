// The media blocks of a text layer: the builders that show a FileNode as a
// file or audio card (NewFileComponent) and an ImageNode as a picture or video
// in a resize frame (ImageComponent) or as the choice of a source
// (EmptyImageComponent), and what the blocks need from the page: the store,
// the player and recorder factory, toasts, block selection and the file and
// link dialogs. Block widgets are made once per node id and take new inputs
// at every build, so players, recorders and timers survive relayouts.
#pragma once
#include "editor/block_source.h"
#include "rich_editor/view/components.h"
#include "ui_kit/toast.h"

#include <QObject>
#include <functional>

class MediaFactory;
class NoteMachine;

// What the page does for its media blocks.
class MediaBlockHost {
public:
  virtual ~MediaBlockHost() = default;
  virtual void toast(ToastKind kind, const QString &text) = 0;
  // Selects the block as a whole (a press on a block not selected).
  virtual void selectMediaBlock(const QString &nodeId) = 0;
  // The open-file dialog for one file; done gets the path, or "" when cancelled.
  virtual void pickFile(const QObject *context, std::function<void(const QString &)> done) = 0;
  // The link dialog; done gets the confirmed text (never called when cancelled).
  virtual void askLink(const QObject *context, std::function<void(const QString &)> done) = 0;
  // The save dialog of a copy: done gets the saved path or an "Error: " text.
  virtual void saveCopy(const QString &source, const QString &name, const QString &extension,
                        const QObject *context, std::function<void(const QString &)> done) = 0;
};

class MediaBlocks : public QObject {
  Q_OBJECT
public:
  MediaBlocks(NoteMachine *store, MediaFactory *media, MediaBlockHost *host, QObject *parent = nullptr);

  NoteMachine *store() const { return store_; }
  MediaFactory *media() const { return media_; }
  MediaBlockHost *host() const { return host_; }
  block_source::CloudFetcher &fetcher() { return fetcher_; }
  block_source::CloudConfig cloud() const;
  QString dataFolder() const;
  void toast(ToastKind kind, const QString &text) const;
  // The width a block may use (the text layer's width for blocks).
  qreal width() const { return width_; }
  void setWidth(qreal width);

  NodeComponentBuilder fileBuilder();
  NodeComponentBuilder imageBuilder();

signals:
  void widthChanged(qreal width);

private:
  NoteMachine *store_;
  MediaFactory *media_;
  MediaBlockHost *host_;
  block_source::CloudFetcher fetcher_;
  qreal width_ = 900;
};

namespace file_node {
std::optional<ComponentView> fileNodeBuilder(const ComponentContext &context, MediaBlocks *blocks);
}
namespace image_node {
std::optional<ComponentView> imageNodeBuilder(const ComponentContext &context, MediaBlocks *blocks);
}
