// PdfRenderer: one opened PDF document, read and rendered by jobs of the
// "pdf" pool, so the UI thread never waits for the PDF library (a page takes
// a few hundred ms), neither while rendering nor when the renderer goes. The
// library is loaded with the first document (pdf_engine.h).
// open() answers opened() once; render requests are served in the order last
// asked for, and a page no longer asked for is skipped before it starts. Each
// opened document gets a new id.
#pragma once
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>

namespace pdf_engine {
class Document;
}
namespace jobs {
class Job;
}

// What opening a document gave.
struct PdfOpenResult {
  bool ok = false;
  int pageCount = 0;
  QSizeF firstPageSize;  // points
  QString error;         // why it cannot be shown (not a PDF, a password, no pages, a page of no size)
};
Q_DECLARE_METATYPE(PdfOpenResult)

class PdfRenderer : public QObject {
  Q_OBJECT
public:
  explicit PdfRenderer(QObject *parent = nullptr);
  // Cancels its jobs without waiting; nothing they found is told.
  ~PdfRenderer() override;

  const QString &documentId() const { return documentId_; }
  // Opens the file on the worker (once per renderer).
  void open(const QString &path);
  // The pages to render at pixelSize, first to last; earlier requests not
  // started yet are dropped.
  void setWanted(const QList<int> &pages, QSize pixelSize);
  // Pages rendered so far (tests and benchmarks).
  int renderCount() const;

signals:
  void opened(const PdfOpenResult &result);
  // A finished page: a null image when it could not be rendered; half is the
  // image at half its size (what a tile shows at zoom 1).
  void rendered(int page, const QImage &image, const QImage &half);

private:
  struct Shared;
  void drain(const std::shared_ptr<Shared> &s, pdf_engine::Document *doc, jobs::Job &job);
  std::shared_ptr<Shared> shared_;
  QString documentId_;
  bool openAsked_ = false;
};
