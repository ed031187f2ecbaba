/*
 * Puts the batch import body into the page frame, and hands it the theme once it exists and again
 * whenever the frame's applyTheme() runs.
 */
#include "pages/import_page.h"

#include "pages/batch_import_content.h"

#include <QVBoxLayout>

ImportPage::ImportPage(const AppContext &context, QWidget *parent)
    : PageScaffold(context, QStringLiteral("批量导入"), AdaptiveAppBar::Options{}, parent) {
  content_ = new batch_import::Content(context, this);
  body()->addWidget(content_);
  body()->addStretch();
  ImportPage::applyTheme();
}

void ImportPage::applyTheme() {
  PageScaffold::applyTheme();
  if (content_) content_->applyTheme();
}
