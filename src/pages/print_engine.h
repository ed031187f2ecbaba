// The module korvane_qt_print: the system print dialog by Qt Print Support,
// loaded with the first print (base/lazy_module.h), so that starting the
// program does not load that library.
#pragma once
#include "pdf_export/pdf_print_dialog.h"

class QWidget;

namespace print_engine {

inline constexpr char kModule[] = "korvane_qt_print";
inline constexpr char kEntry[] = "korvane_print_ask";

// Opens a window-modal dialog over an A4 printer and returns at once; `done`
// gets the printer or null (cancelled) unless `context` is gone by then.
using Ask = void (*)(QWidget *parent, const QString &title, const QObject *context, const PdfPrintDialog::Done &done);

}  // namespace print_engine
