// Reading and rendering a PDF's pages over Qt Pdf, as plain calls. They live
// in the module korvane_qt_pdf (pdf_module.cpp), loaded when the first PDF
// opens, so the program starts without Qt Pdf; PdfRenderer uses them on its
// jobs. A document is used by one thread at a time.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>

namespace pdf_engine {

class Document {
public:
  virtual ~Document() = default;
  virtual int pageCount() const = 0;
  // In points; index from 0.
  virtual QSizeF pagePointSize(int index) const = 0;
  // The page's ink on a transparent image of that size; null on failure.
  virtual QImage render(int index, QSize size) = 0;
};

struct Engine {
  // Opens the file's bytes (the document keeps them); null and why not
  // ("not a PDF file", "password protected", ...) in *error when they cannot be read.
  std::unique_ptr<Document> (*open)(const QByteArray &bytes, QString *error);
};

// The module and its entry point, a `const Engine *()`.
inline constexpr char kModule[] = "korvane_qt_pdf";
inline constexpr char kEntry[] = "korvane_pdf_engine";
using Entry = const Engine *(*)();

}  // namespace pdf_engine
