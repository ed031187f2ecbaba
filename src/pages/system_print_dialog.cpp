/*
 * Forwards a print request to the lazily resolved print module. The dialog's parent is held
 * weakly, so it is passed as null once it is gone.
 */
#include "pages/system_print_dialog.h"

#include "base/guarded.h"
#include "base/lazy_module.h"
#include "pages/print_engine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPrintDialog, "pages.print", QtWarningMsg)

void SystemPrintDialog::askPrint(const QString &title, const QObject *context, Done done) {
  auto ask = reinterpret_cast<print_engine::Ask>(lazy_module::resolve(print_engine::kModule, print_engine::kEntry));
  // Without the module nothing can print: the print counts as cancelled.
  if (!ask) {
    done(nullptr);
    return;
  }
  // The callback is copied into the lambda because the answer arrives after this method has
  // returned.
  ask(parent_, title, context, [done](QPagedPaintDevice *device) {
    guarded(lcPrintDialog, "print dialog answer", [&] { done(device); });
  });
}
