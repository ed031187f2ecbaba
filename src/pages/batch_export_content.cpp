/*
 * Runs one batch export at a time and shows its course. A button calls exportFiles, which starts
 * the BatchExport; its progress signal fills the status line, and its finished signal turns the
 * buttons on again and picks the toast. setRunning keeps the buttons and the line in step with the
 * run.
 */
#include "pages/batch_export_content.h"

#include "base/connect_guarded.h"
#include "editor/text_autosave.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace batch_export {

Content::Content(const AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("exportContent"));
  parts_ = transfer_column::make(this, QStringLiteral("已支持 markdown、txt 两种文件格式"),
                                 {QStringLiteral("仅文本编辑部分内容会被导出"),
                                  QStringLiteral("笔记中的引用的文件等会在同名同级的文件夹中"),
                                  QStringLiteral("画板、流程图、思维导图等内容为独有格式，无法导出")},
                                 QStringLiteral("导出为markdown格式"), QStringLiteral("导出为txt格式"));
  run_ = new BatchExport(context.noteMachine, this);
  connectGuarded(parts_.filled, &QPushButton::clicked, this, [this] { exportFiles(QStringLiteral("md")); });
  connectGuarded(parts_.outlined, &QPushButton::clicked, this, [this] { exportFiles(QStringLiteral("txt")); });
  connectGuarded(run_, &BatchExport::progress, this, [this](int done, int total) {
    parts_.status->setText(QStringLiteral("已导出 %1/%2").arg(done).arg(total));
  });
  connectGuarded(run_, &BatchExport::finished, this, [this](const BatchExport::Result &r) { finished(r); });
  applyTheme();
}

Content::~Content() {
  // The run stops with the page; its temporary files go with it.
  run_->disconnect(this);
  // The connections are cut first, so no finished signal from the cancel reaches a body being
  // destroyed. run_ itself is a child and is deleted later by QObject.
  run_->cancel();
}

void Content::exportFiles(const QString &extension) {
  if (run_->isRunning()) return;
  if (context_.toast) context_.toast->info(QStringLiteral("导出中，请稍后。。。"));
  // The open note's last typing reaches its record before the tree is taken.
  if (context_.textAutosave) context_.textAutosave->flush();
  // A refused start leaves the buttons on and the status line as it was.
  if (!run_->start(extension)) return;
  setRunning(true);
}

void Content::setRunning(bool running) {
  parts_.filled->setEnabled(!running);
  parts_.outlined->setEnabled(!running);
  if (!running) parts_.status->clear();
}

void Content::finished(const BatchExport::Result &r) {
  // Comes before the toast test, since the buttons must come back without a toast service too.
  setRunning(false);
  if (!context_.toast) return;
  using K = BatchExport::Result::Kind;
  // Any other kind ends without a toast. Two unreadable notes give "导出完成，2 篇笔记无法读取".
  if (r.kind == K::failed)
    context_.toast->error(QStringLiteral("导出失败，请稍后重试, Error:") + r.error);
  else if (r.kind == K::done && r.unreadable > 0)
    context_.toast->warning(QStringLiteral("导出完成，%1 篇笔记无法读取").arg(r.unreadable));
  else if (r.kind == K::done)
    context_.toast->success(QStringLiteral("导出成功"));
}

void Content::applyTheme() { transfer_column::applyTheme(parts_, themeOf(context_.theme)); }

}  // namespace batch_export
