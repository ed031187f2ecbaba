#include "ui_kit/file_save_dialog.h"

#include <QFileDialog>

std::optional<QString> FileSaveDialog::getSaveFileName(const QString &title, const QString &proposedName,
                                                       const QStringList &extensions) {
  QStringList patterns;
  for (const QString &ext : extensions) patterns << "*." + ext;
  const QString filter = patterns.isEmpty() ? QString() : patterns.join(' ');
  const QString chosen = QFileDialog::getSaveFileName(parent_, title, proposedName, filter);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}
