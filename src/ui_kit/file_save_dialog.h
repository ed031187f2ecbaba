// The desktop's save-file dialog behind the store's injectable dialog interface.
#pragma once
#include "base/storage.h"

class QWidget;

class FileSaveDialog : public file::SaveDialog {
public:
  explicit FileSaveDialog(QWidget *parent = nullptr) : parent_(parent) {}
  std::optional<QString> getSaveFileName(const QString &title, const QString &proposedName,
                                         const QStringList &extensions) override;

private:
  QWidget *parent_;
};
