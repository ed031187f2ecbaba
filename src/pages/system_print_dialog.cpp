#include "pages/system_print_dialog.h"

#include "base/guarded.h"

#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

Q_LOGGING_CATEGORY(lcPrintDialog, "pages.print", QtWarningMsg)

void SystemPrintDialog::askPrint(const QString &title, const QObject *context, Done done) {
  auto *printer = new QPrinter(QPrinter::HighResolution);
  printer->setDocName(title);
  printer->setFullPage(true);
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
  auto *dialog = new QPrintDialog(printer, parent_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QPointer<const QObject> alive(context);
  const bool tied = context != nullptr;
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, printer, alive, tied, done](int result) {
    guarded(lcPrintDialog, "print dialog answer", [&] {
      if (!tied || alive) done(result == QDialog::Accepted ? printer : nullptr);
    });
  });
  QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
  dialog->open();
}
