// The note page's side of its media blocks: toasts through the shell's
// service, the file and link dialogs, the save dialog of copies, and a press
// on a block not selected selects it through the controller's edit context.
// Players and recorders come from Qt Multimedia unless a factory is given.
#pragma once
#include "media_blocks/media_blocks.h"

class DialogService;
class EditorMachine;
class MediaFactory;
class NoteMachine;

class PageMedia : public MediaBlockHost {
public:
  PageMedia(NoteMachine *store, EditorMachine *em);
  ~PageMedia() override;

  MediaBlocks &blocks() { return *blocks_; }
  // The builders with the image and file builders after the paragraph builder.
  QList<NodeComponentBuilder> withBuilders(QList<NodeComponentBuilder> list);
  void setToasts(ToastService *toasts) { toasts_ = toasts; }
  void setDialogs(DialogService *dialogs) { dialogs_ = dialogs; }

  void toast(ToastKind kind, const QString &text) override;
  void selectMediaBlock(const QString &nodeId) override;
  void pickFile(const QObject *context, std::function<void(const QString &)> done) override;
  void askLink(const QObject *context, std::function<void(const QString &)> done) override;
  void saveCopy(const QString &source, const QString &name, const QString &extension, const QObject *context,
                std::function<void(const QString &)> done) override;

private:
  EditorMachine *em_;
  std::unique_ptr<MediaFactory> media_;
  std::unique_ptr<MediaBlocks> blocks_;
  ToastService *toasts_ = nullptr;
  DialogService *dialogs_ = nullptr;
};
