/*
 * Lets the user pick a folder or files and imports them. A button calls importFiles, which opens a
 * dialog; its answer goes to start, which begins the BatchImport and locks the buttons. The
 * progress signal updates the count, and finished unlocks the buttons and decides what follows: a
 * cancelled or failed run stops there, while a completed one shows a toast, may start a sync run
 * and closes the page.
 */
#include "pages/batch_import_content.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "pages/sync_outlet.h"
#include "ui_kit/file_open_dialog.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Q_INIT_RESOURCE may not stand inside a namespace.
static void initPagesResources() { Q_INIT_RESOURCE(pages_resources); }

namespace batch_import {

Content::Content(const AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("importContent"));
  parts_ = transfer_column::make(this, QStringLiteral("已支持 markdown、txt 两种文件格式"),
                                 {QStringLiteral("您可以在其他软件批量导出文件"),
                                  QStringLiteral("或将需要导入的文件整理到一个文件夹中"),
                                  QStringLiteral("文件夹的嵌套结构会在导入时被保留"),
                                  QStringLiteral("资源文件需放在同级同名（或同级assets）文件夹下")},
                                 QStringLiteral("选择文件夹"), QStringLiteral("选择文件"));
  parts_.lines->addSpacing(40);
  // Resources that sit in a static library are not registered by themselves, so this call has to
  // come before the first use of the :/ path.
  initPagesResources();
  auto *tip = new QLabel(this);
  tip->setObjectName(QStringLiteral("importTip"));
  tip->setPixmap(QPixmap(QStringLiteral(":/assets/images/import-tip.png")).scaledToWidth(400, Qt::SmoothTransformation));
  tip->setStyleSheet(QStringLiteral("background: white;"));
  tip->setAlignment(Qt::AlignCenter);
  parts_.lines->addWidget(tip);
  run_ = new BatchImport(context.noteMachine, this);
  connectGuarded(parts_.filled, &QPushButton::clicked, this, [this] { importFiles(QStringLiteral("directory")); });
  connectGuarded(parts_.outlined, &QPushButton::clicked, this, [this] { importFiles(QStringLiteral("files")); });
  connectGuarded(run_, &BatchImport::progress, this,
                 [this](int made) { parts_.status->setText(QStringLiteral("已导入 %1").arg(made)); });
  connectGuarded(run_, &BatchImport::finished, this, [this](const BatchImport::Result &r) { finished(r); });
  applyTheme();
}

// The run is deleted here rather than by QObject's child cleanup, while the members and buttons
// that its signals use still exist.
Content::~Content() {
  // Leaving stops the walk; the notes made so far stay and the index is written.
  delete run_;
}

void Content::importFiles(const QString &kind) {
  if (run_->isRunning()) return;
  // Any kind other than "directory" opens the file dialog.
  if (kind == QLatin1String("directory")) {
    file::askDirectory(this, [this](std::optional<QString> folder) {
      // No value means that no folder was chosen. start calls the lambda at once, so capturing by
      // reference holds.
      if (folder) start([&](BatchImport &i) { return i.startDirectory(*folder); });
    });
  } else {
    file::askOpenFileNames({QStringLiteral("md"), QStringLiteral("txt")}, this,
                           [this](std::optional<QStringList> paths) {
                             if (paths) start([&](BatchImport &i) { return i.startFiles(*paths); });
                           });
  }
}

void Content::start(const std::function<bool(BatchImport &)> &begin) {
  if (begin(*run_)) {
    setRunning(true);
    return;
  }
  // An empty refusal stays unsaid. The buttons were not locked yet, so another try is possible.
  if (!run_->refusal().isEmpty() && context_.toast) context_.toast->error(run_->refusal());
}

void Content::setRunning(bool running) {
  parts_.filled->setEnabled(!running);
  parts_.outlined->setEnabled(!running);
  parts_.status->setText(running ? QStringLiteral("已导入 0") : QString());
}

void Content::finished(const BatchImport::Result &r) {
  setRunning(false);
  using K = BatchImport::Result::Kind;
  if (r.kind == K::cancelled) return;
  if (r.kind == K::failed) {
    if (context_.toast) context_.toast->error(QStringLiteral("导入失败，请稍后重试, Error:") + r.error);
    return;
  }
  if (context_.toast) {
    // Skipped files do not make the run a failure: three of them give "导入完成，3 个文件未导入", and the
    // steps below still follow.
    if (r.skipped.isEmpty()) context_.toast->success(QStringLiteral("导入完成"));
    else context_.toast->warning(QStringLiteral("导入完成，%1 个文件未导入").arg(r.skipped.size()));
  }
  // The sync run is started before pop, since pop may lead to the page's destruction; nothing
  // after it uses a member.
  syncAfterImport();
  if (context_.router) context_.router->pop();
}

void Content::syncAfterImport() {
  NoteMachine *m = context_.noteMachine;
  // Without the sync password or with sync off there is nothing to do, and nothing is said.
  if (!m || NoteServices::of(*m).sync().verifyCloud().value(QStringLiteral("status")) != QLatin1String("OK")) return;
  AppSyncOutlet::startRun(context_, SyncCopy::import);
}

void Content::applyTheme() { transfer_column::applyTheme(parts_, themeOf(context_.theme)); }

}  // namespace batch_import
