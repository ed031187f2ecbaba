// One preview page of the PDF export: a white A4-shaped page of 604 x 862.857
// logical pixels with a soft shadow, painting its group's column only where
// it is exposed. One widget per page, never one per node.
#pragma once
#include "pdf_export/pdf_pages.h"

#include <QWidget>

class ExportContentState;

class PdfPreviewPage : public QWidget {
  Q_OBJECT
public:
  static constexpr int kShadow = 6;
  PdfPreviewPage(const ExportContentState *state, int group, QWidget *parent = nullptr);
  int group() const { return group_; }
  // The page-number text shown on this page, or none.
  std::optional<QString> numberText() const;
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  const ExportContentState *state_;
  int group_;
};
