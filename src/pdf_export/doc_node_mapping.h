// Turns one node of the text layer into its laid-out PDF element (which also
// paints the preview): text runs in the named styles, list marks, quote and
// code blocks, rules, pictures, tables and grey placeholders.
#pragma once
#include "pdf_export/pdf_element.h"
#include "pdf_export/pdf_images.h"
#include "pdf_export/pdf_node.h"
#include "pdf_export/pdf_styles.h"

class DocumentNode;

// What the mapping reads besides the node.
struct PdfMappingContext {
  PdfStyleSheet styles;
  // The data folder: stored pictures are read from its "file" folder only.
  QString dataPath;
  // Bytes of the network pictures fetched for this rendering.
  pdf_images::FetchedImages images;
  // The most a picture may be tall (it is never cut across pages).
  qreal maxPictureHeight = 1e9;
};

namespace pdf_mapping {

inline const QString kUnreadablePicture = QStringLiteral("图片无法读取");

PdfElementPtr docNodeToComponentShow(const PdfMappingContext &context, const PdfNode &node, qreal pageHeight,
                                     qreal contentWidth);
PdfElementPtr docNodeToComponentShow(const PdfMappingContext &context, const DocumentNode &node, qreal pageHeight,
                                     qreal contentWidth);

// The text runs of a node's text, each with its preview and PDF style.
QList<StyledTextLayout::Run> textRuns(const PdfMappingContext &context, const PdfNode &node);

// The shown size of a picture of `natural` pixels stored as `stored`.
QSizeF shownPictureSize(QSizeF stored, QSizeF natural, qreal pageHeight, qreal contentWidth, qreal maxHeight);

}  // namespace pdf_mapping
