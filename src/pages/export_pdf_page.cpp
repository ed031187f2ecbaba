/*
 * Fills the page frame with an ExportContent body, whose stretch of 1 gives it the spare height,
 * and passes it the editor machine without owning it.
 */
#include "pages/export_pdf_page.h"

#include "pages/export_content.h"

#include <QVBoxLayout>

ExportPdfPage::ExportPdfPage(const AppContext &context, EditorMachine *editorMachine, bool isMobile, QWidget *parent)
    : PageScaffold(context, QStringLiteral("导出为PDF/打印"), AdaptiveAppBar::Options{.alwaysBlackTitle = true}, parent),
      editorMachine_(editorMachine), content_(new ExportContent(context, editorMachine, this)), isMobile_(isMobile) {
  body()->addWidget(content_, 1);
}
