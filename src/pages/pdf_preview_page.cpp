/*
 * Shows one group of the export as a fixed-size page with a margin for its shadow. The settings,
 * styles and columns are read from the shared state on each paint, so a change there needs only a
 * repaint. The state is not owned and must outlive the widget.
 */
#include "pages/pdf_preview_page.h"

#include "base/guarded.h"
#include "pdf_export/export_content_state.h"

#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

Q_LOGGING_CATEGORY(lcPreviewPage, "pages.pdf.preview", QtWarningMsg)

PdfPreviewPage::PdfPreviewPage(const ExportContentState *state, int group, QWidget *parent)
    : QWidget(parent), state_(state), group_(group) {
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize PdfPreviewPage::sizeHint() const {
  // The fractional height is rounded up before the margins are added: 863 + 12 = 875, and 604 + 12
  // = 616 wide.
  return {int(pdf_pages::kPreviewWidth) + 2 * kShadow, int(std::ceil(pdf_pages::kPreviewHeight)) + 2 * kShadow};
}

std::optional<QString> PdfPreviewPage::numberText() const {
  const PdfPageSettings &s = state_->settings();
  const std::optional<int> n = pdf_pages::groupNumber(group_, s.startPage);
  if (s.numberPosition == 0 || !n) return std::nullopt;
  return pdf_pages::numberText(s.numberStyle, *n);
}

void PdfPreviewPage::paintEvent(QPaintEvent *event) {
  guarded(lcPreviewPage, "paint", [&] {
    QPainter p(this);
    const QRectF page(kShadow, kShadow, pdf_pages::kPreviewWidth, pdf_pages::kPreviewHeight);
    // Soft shadow: a few widening translucent frames.
    p.setPen(Qt::NoPen);
    for (int i = kShadow; i >= 1; --i) {
      p.setBrush(QColor(0, 0, 0, 6 + (kShadow - i) * 2));
      p.drawRoundedRect(page.adjusted(-i, -i + 2, i, i + 2), i, i);
    }
    // A group without a column shows just its shadow.
    if (group_ >= state_->columns().size()) return;
    p.translate(page.topLeft());
    // The event's rectangle is in widget coordinates, so it is shifted like the painter.
    const QRectF exposed = QRectF(event->rect()).translated(-page.topLeft());
    pdf_pages::paintPreviewPage(p, state_->columns()[group_], group_, state_->settings(), state_->styles(), exposed);
  });
}
