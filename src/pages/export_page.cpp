/*
 * Puts the batch export body into the page frame, themes both at the end of construction and
 * passes later applyTheme() calls on to the body.
 */
#include "pages/export_page.h"

#include "pages/batch_export_content.h"

#include <QVBoxLayout>

ExportPage::ExportPage(const AppContext &context, QWidget *parent)
    : PageScaffold(context, QStringLiteral("批量导出"), AdaptiveAppBar::Options{}, parent) {
  content_ = new batch_export::Content(context, this);
  body()->addWidget(content_);
  body()->addStretch();
  ExportPage::applyTheme();
}

void ExportPage::applyTheme() {
  PageScaffold::applyTheme();
  if (content_) content_->applyTheme();
}
