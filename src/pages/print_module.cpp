// The module korvane_qt_print: the print dialog of print_engine.h.
#include "pages/print_engine.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

// Sets up a full-page A4 printer without margins and opens the dialog over it. It has C linkage so
// that it can be looked up by its plain name.
extern "C" Q_DECL_EXPORT void korvane_print_ask(QWidget *parent, const QString &title, const QObject *context,
                                                const PdfPrintDialog::Done &done) {
  auto *printer = new QPrinter(QPrinter::HighResolution);
  printer->setDocName(title);
  printer->setFullPage(true);
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
  auto *dialog = new QPrintDialog(printer, parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  QPointer<const QObject> alive(context);
  // A null context and a destroyed one both leave the pointer null; this flag tells them apart.
  const bool tied = context != nullptr;
  QObject::connect(dialog, &QDialog::finished, dialog, [printer, alive, tied, done](int result) {
    if (!tied || alive) done(result == QDialog::Accepted ? printer : nullptr);
  });
  // The printer lives as long as the dialog, so `done` must not keep it.
  QObject::connect(dialog, &QObject::destroyed, [printer] { delete printer; });
  dialog->open();
}
