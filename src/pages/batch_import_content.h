// The body of the batch import page: what can be imported, the buttons
// "选择文件夹" (a folder) and "选择文件" (markdown and text files), the
// illustration, and while a run goes on (buttons off) the line "已导入 n".
// Leaving the page (destroying the body) cancels the run; what was made
// stays. After a run that ended: "导入完成" (or how many files were not
// imported), the sync when it is possible, and the page closes.
#pragma once
#include "pages/transfer_column.h"
#include "transfer/batch_import.h"
#include "ui_kit/app_context.h"

#include <QWidget>

namespace batch_import {

class Content : public QWidget {
  Q_OBJECT
public:
  explicit Content(const AppContext &context, QWidget *parent = nullptr);
  ~Content() override;

  // One import run: kind "directory" or "files".
  void importFiles(const QString &kind);
  QPushButton *folderButton() const { return parts_.filled; }
  QPushButton *filesButton() const { return parts_.outlined; }
  QLabel *statusLine() const { return parts_.status; }
  BatchImport *run() const { return run_; }
  void applyTheme();

private:
  void start(const std::function<bool(BatchImport &)> &begin);
  void setRunning(bool running);
  void finished(const BatchImport::Result &result);
  // The sync after an import, when sync is possible.
  void syncAfterImport();

  AppContext context_;
  transfer_column::Parts parts_;
  BatchImport *run_ = nullptr;
};

}  // namespace batch_import
