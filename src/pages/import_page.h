// The batch import page of the route "/import": the page frame titled
// "批量导入" over batch_import::Content.
#pragma once
#include "pages/page_scaffold.h"

namespace batch_import {
class Content;
}

class ImportPage : public PageScaffold {
  Q_OBJECT
public:
  explicit ImportPage(const AppContext &context, QWidget *parent = nullptr);
  batch_import::Content *content() const { return content_; }

protected:
  void applyTheme() override;

private:
  batch_import::Content *content_ = nullptr;
};
