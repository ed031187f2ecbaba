#include "pages/placeholder_pages.h"

#include "editor/editor_machine.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const AppContext &context, const QString &title, QWidget *parent,
                                 AdaptiveAppBar::Options bar)
    : PageScaffold(context, title, bar, parent) {
  body()->addStretch();
}

LoginPage::LoginPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("登录/注册"), parent) {}

ImportPage::ImportPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("批量导入"), parent) {}

ExportPage::ExportPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("批量导出"), parent) {}

AccountSyncPage::AccountSyncPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("账号与同步"), parent) {}

UserInfoPage::UserInfoPage(const AppContext &context, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("用户信息"), parent) {}

ExportPdfPage::ExportPdfPage(const AppContext &context, EditorMachine *editorMachine, bool isMobile, QWidget *parent)
    : PlaceholderPage(context, QStringLiteral("导出为PDF/打印"), parent, {.alwaysBlackTitle = true}), editorMachine_(editorMachine), isMobile_(isMobile) {
  // Until the page lays the pages out: the handed title and the page count.
  const QString title = editorMachine_ ? editorMachine_->pdfExportTitle() : QString();
  const qsizetype pages = editorMachine_ ? editorMachine_->pdfExport().size() : 0;
  for (const QString &text : {title, QStringLiteral("共 %1 页").arg(pages)}) {
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("pdfSummary"));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    body()->insertWidget(body()->count() - 1, label);
  }
}
