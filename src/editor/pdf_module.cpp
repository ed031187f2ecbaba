// The module korvane_qt_pdf: a PDF's pages read and rendered by Qt Pdf
// (pdf_engine.h).
#include "editor/pdf_engine.h"

#include <QBuffer>
#include <QPdfDocument>

namespace {
using namespace pdf_engine;

// Errors not listed, Unknown among them, share the general text.
QString errorText(QPdfDocument::Error e) {
  switch (e) {
  case QPdfDocument::Error::FileNotFound: return QStringLiteral("file not found");
  case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("not a PDF file");
  case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("password protected");
  case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("unsupported security");
  default: return QStringLiteral("cannot be read");
  }
}

class QtDocument : public Document {
public:
  // Loads the bytes; error() tells how that went.
  explicit QtDocument(const QByteArray &bytes) {
    buffer_.setData(bytes);
    if (buffer_.open(QIODevice::ReadOnly)) doc_.load(&buffer_);
  }
  // An error of None is not enough: if the buffer did not open or the document is not Ready, the
  // result is treated as Unknown and reads "cannot be read". An empty string therefore means the
  // document can be used.
  QString error() const {
    const QPdfDocument::Error e = doc_.error();
    if (e == QPdfDocument::Error::None && doc_.status() == QPdfDocument::Status::Ready) return {};
    return errorText(e == QPdfDocument::Error::None ? QPdfDocument::Error::Unknown : e);
  }
  int pageCount() const override { return doc_.pageCount(); }
  QSizeF pagePointSize(int index) const override { return doc_.pagePointSize(index); }
  QImage render(int index, QSize size) override { return doc_.render(index, size); }

private:
  // doc_ reads from this buffer for as long as it lives. Members are destroyed in reverse order,
  // so buffer_ has to be declared first to outlast it.
  QBuffer buffer_;
  QPdfDocument doc_;
};

const Engine kEngine{[](const QByteArray &bytes, QString *error) -> std::unique_ptr<Document> {
  auto doc = std::make_unique<QtDocument>(bytes);
  if (QString why = doc->error(); !why.isEmpty()) {
    if (error) *error = why;
    return nullptr;
  }
  return doc;
}};
}  // namespace

// C linkage keeps the exported name unmangled, so that a lookup by the string in kEntry finds it.
// The engine is a static object, valid while the module stays loaded.
extern "C" Q_DECL_EXPORT const Engine *korvane_pdf_engine() { return &kEngine; }
