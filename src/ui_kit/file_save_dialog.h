// The desktop's save-file dialog behind the store's injectable dialog interface.
// It opens window-modal with open() and answers through the callback; no nested
// event loop runs while it is shown.
#pragma once
#include "base/storage.h"

#include <QPointer>

class QWidget;

class FileSaveDialog : public file::SaveDialog {
public:
  explicit FileSaveDialog(QWidget *parent = nullptr) : parent_(parent) {}
  void askSaveFileName(const QString &title, const QString &proposedName, const QStringList &extensions,
                       const QObject *context, Done done) override;

private:
  QPointer<QWidget> parent_;
};
