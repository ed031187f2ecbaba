// The body of the batch export page: what is exported, the buttons
// "导出为markdown格式" and "导出为txt格式", and while a run goes on (buttons
// off) the line "已导出 n/N". Leaving the page (destroying the body) cancels
// the run. The outcome is a toast.
#pragma once
#include "pages/transfer_column.h"
#include "transfer/batch_export.h"
#include "ui_kit/app_context.h"

#include <QWidget>

namespace batch_export {

class Content : public QWidget {
  Q_OBJECT
public:
  explicit Content(const AppContext &context, QWidget *parent = nullptr);
  ~Content() override;

  // One export run as "md" or "txt".
  void exportFiles(const QString &extension);
  QPushButton *markdownButton() const { return parts_.filled; }
  QPushButton *txtButton() const { return parts_.outlined; }
  QLabel *statusLine() const { return parts_.status; }
  BatchExport *run() const { return run_; }
  void applyTheme();

private:
  void setRunning(bool running);
  void finished(const BatchExport::Result &result);

  AppContext context_;
  transfer_column::Parts parts_;
  BatchExport *run_ = nullptr;
};

}  // namespace batch_export
