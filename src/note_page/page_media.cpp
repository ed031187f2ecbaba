/*
 * Gives the media blocks their access to the page: toasts, dialogs and selection. The blocks call
 * back through the host interface, and the toast and link requests do nothing until their services
 * are set.
 */
#include "note_page/page_media.h"

#include "base/guarded.h"
#include "base/storage.h"
#include "editor/editor_machine.h"
#include "media_blocks/qt_media.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/infrastructure/logging.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/file_open_dialog.h"

#include <QPointer>

// media_ is declared before blocks_, so the factory exists when MediaBlocks receives its pointer
// and is destroyed after it.
PageMedia::PageMedia(NoteMachine *store, EditorMachine *em)
    : em_(em), media_(std::make_unique<QtMediaFactory>()),
      blocks_(std::make_unique<MediaBlocks>(store, media_.get(), this)) {}

PageMedia::~PageMedia() = default;

// Both inserts use index 1, so the later one lands first: [paragraph, x] becomes [paragraph,
// image, file, x]. The list must not be empty.
QList<NodeComponentBuilder> PageMedia::withBuilders(QList<NodeComponentBuilder> list) {
  list.insert(1, blocks_->fileBuilder());
  list.insert(1, blocks_->imageBuilder());
  return list;
}

void PageMedia::toast(ToastKind kind, const QString &text) {
  if (toasts_) toasts_->show(kind, text);
}

void PageMedia::selectMediaBlock(const QString &nodeId) {
  if (!em_ || !em_->note().editContext) return;
  em_->note().editContext->composer().setSelection(DocumentSelection::collapsed({nodeId, BinaryNodePosition()}));
}

// Cancelling still calls done, with an empty path; askLink stays silent instead.
void PageMedia::pickFile(const QObject *context, std::function<void(const QString &)> done) {
  file::askOpenFileName(QStringLiteral("选择图片/视频"), {}, context, [done](std::optional<QString> path) {
    done(path.value_or(QString()));
  });
}

void PageMedia::askLink(const QObject *context, std::function<void(const QString &)> done) {
  if (!dialogs_) return;
  dialogs_->input(QStringLiteral("插入网络图片/视频"), QStringLiteral("请输入图片/视频链接"), QString(), context,
                  [done](std::optional<QString> text) {
                    if (text) done(text->left(1000));
                  });
}

void PageMedia::saveCopy(const QString &source, const QString &name, const QString &extension,
                         const QObject *context, std::function<void(const QString &)> done) {
  file::exportFile(source, name, extension, context, std::move(done));
}
