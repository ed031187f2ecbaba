// The system print dialog behind the injectable print interface: a printer
// and QPrintDialog opened window-modal with open() (the module print_engine.h);
// the answer comes through the callback, no nested event loop.
#pragma once
#include "pdf_export/pdf_print_dialog.h"

#include <QPointer>

class QWidget;

class SystemPrintDialog : public PdfPrintDialog {
public:
  explicit SystemPrintDialog(QWidget *parent = nullptr) : parent_(parent) {}
  void askPrint(const QString &title, const QObject *context, Done done) override;

private:
  QPointer<QWidget> parent_;
};
