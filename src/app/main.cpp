#include "media_blocks/qt_media.h"
#include "app/app_root.h"
#include "app/startup.h"
#include "base/allocator.h"
#include "base/file.h"
#include "base/folder_lock.h"
#include "base/guarded.h"
#include "base/job.h"
#include "base/storage.h"
#include "ui_kit/app_style.h"
#include "ui_kit/file_open_dialog.h"
#include "pages/system_print_dialog.h"
#include "ui_kit/file_save_dialog.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>
#include <clocale>

Q_LOGGING_CATEGORY(lcMain, "app.main", QtWarningMsg)

int main(int argc, char **argv) {
  allocator::keepFreedMemory();
  startup::Warmup warmup;
  // The media backend is fixed before any media object exists.
  QtMediaFactory::chooseBackend();
  QApplication app(argc, argv);
  warmup.connectBus();
  QApplication::setApplicationName("Korvane");
  QApplication::setApplicationDisplayName("Korvane");
  // One style on every desktop, so the themes' palettes look the same everywhere.
  QApplication::setStyle(new AppStyle);
  // The media library parses numbers in the C locale.
  std::setlocale(LC_NUMERIC, "C");

  startup::initLocalPath();
  // One program per data folder: a second one says so and touches nothing.
  const folder_lock::Result lock = folder_lock::hold(file::localPath());
  if (lock.outcome == folder_lock::Result::Outcome::inUse) {
    warmup.join();
    QMessageBox::critical(nullptr, QStringLiteral("Korvane"), folder_lock::inUseMessage(lock.folder));
    return 1;
  }
  if (lock.outcome == folder_lock::Result::Outcome::unavailable)
    qCWarning(lcMain) << "the data folder" << lock.folder << "cannot be locked:" << lock.why;
  warmup.waitFonts();
  const QSize size = startup::storedWindowSize();
  AppRoot window({.size = size});
  FileSaveDialog saveDialog(&window);
  file::setSaveDialog(&saveDialog);
  FileOpenDialog openDialog(&window);
  file::setOpenDialog(&openDialog);
  SystemPrintDialog printDialog(&window);
  pdf_print::setPrintDialog(&printDialog);
  startup::applyWindowOptions(&window, size);
  startup::recordDevice(&window);
  QTimer::singleShot(0, &window, guard(lcMain, "show window", [&window] {
    startup::showWindow(&window);
    window.raise();
    window.activateWindow();
    window.setFocus();
  }));
  const int code = app.exec();
  // The window goes first: what follows may wait for a job's last step.
  window.hide();
  // Quitting mid-move: the partial copy goes, the old folder stays in use.
  file::stopStorageMove();
  // Every other background job is cancelled and joined before the window goes.
  jobs::stopAll();
  warmup.join();
  return code;
}
