// The print dialog as an injectable interface: the widget layer installs the
// system dialog, tests and tools a fake; without one every print counts as
// cancelled. Nothing here runs a nested event loop.
#pragma once
#include <QObject>
#include <QString>
#include <functional>

class QPagedPaintDevice;

class PdfPrintDialog {
public:
  // The device to print on (valid during the call only), or null when cancelled.
  using Done = std::function<void(QPagedPaintDevice *device)>;
  virtual ~PdfPrintDialog() = default;
  // Asks where to print and returns at once; `done` runs at most once, on the
  // UI thread, and not at all once `context` is destroyed.
  virtual void askPrint(const QString &title, const QObject *context, Done done) = 0;
};

namespace pdf_print {
// Installs the dialog (not owned); nullptr removes it.
void setPrintDialog(PdfPrintDialog *dialog);
PdfPrintDialog *printDialog();
}  // namespace pdf_print
