// Small builders shared by the PDF export tests.
#pragma once
#include "pdf_export/doc_node_mapping.h"

#include <QImage>
#include <QTemporaryDir>

namespace pdf_test {

inline PdfMappingContext context(const QString &dataPath = {}) {
  PdfMappingContext c;
  // Fonts are loaded with the data path, and the base size of 10 is what the sizes in the tests
  // are figured from.
  c.styles = PdfStyleSheet(10, QStringLiteral("msyh"), PdfFonts::load(dataPath));
  c.dataPath = dataPath;
  return c;
}

inline PdfNode paragraph(const QString &text, QList<SpanMarker> markers = {}) {
  PdfNode n;
  n.kind = PdfNode::Kind::paragraph;
  n.text = text;
  n.markers = std::move(markers);
  return n;
}

inline PdfNode listItem(PdfNode::ListKind kind, const QString &text, int indent = 0, int index = 0) {
  PdfNode n = paragraph(text);
  // A list item is a paragraph with its kind replaced, so its text is set in one place.
  n.kind = PdfNode::Kind::listItem;
  n.listKind = kind;
  n.indent = indent;
  n.index = index;
  return n;
}

inline PdfNode image(const QString &url, const QString &alt) {
  PdfNode n;
  n.kind = PdfNode::Kind::image;
  n.imageUrl = url;
  n.altText = alt;
  return n;
}

// Without colAlign the node has no alignment list at all, which differs from an empty list.
inline PdfNode table(QList<QStringList> rows, std::optional<QStringList> colAlign = std::nullopt) {
  PdfNode n;
  n.kind = PdfNode::Kind::table;
  n.rows = std::move(rows);
  n.colAlign = std::move(colAlign);
  return n;
}

inline QList<SpanMarker> span(const QString &id, int start, int end) {
  // Both offsets are inclusive: a span over one character has start equal to end.
  return {{NamedAttribution(id), start, SpanMarkerType::start}, {NamedAttribution(id), end, SpanMarkerType::end}};
}

// A data folder with "file/NAME" holding a w x h PNG.
inline void writePicture(const QString &dataPath, const QString &name, int w, int h) {
  // QImage::save does not create folders, so the folder has to exist first.
  QDir().mkpath(dataPath + "/file");
  QImage picture(w, h, QImage::Format_RGB32);
  picture.fill(Qt::red);
  picture.save(dataPath + "/file/" + name, "PNG");
}

}  // namespace pdf_test
