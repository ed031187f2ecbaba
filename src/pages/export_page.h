// The batch export page of the route "/export": the page frame titled
// "批量导出" over batch_export::Content.
#pragma once
#include "pages/page_scaffold.h"

namespace batch_export {
class Content;
}

class ExportPage : public PageScaffold {
  Q_OBJECT
public:
  explicit ExportPage(const AppContext &context, QWidget *parent = nullptr);
  batch_export::Content *content() const { return content_; }

protected:
  void applyTheme() override;

private:
  batch_export::Content *content_ = nullptr;
};
