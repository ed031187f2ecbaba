#include "editor/pdf_renderer.h"

#include "base/job.h"

#include <QBuffer>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QPdfDocument>
#include <QUuid>
#include <cmath>


// What the UI thread and the jobs share, under the mutex.
struct PdfRenderer::Shared {
  QMutex mutex;
  QByteArray bytes;  // the file as opened
  bool ready = false;
  bool draining = false;  // a job renders the wanted pages
  QList<int> wanted;
  QSize pixelSize;
  int renderCount = 0;
};

namespace {

bool isUsableSize(QSizeF s) {
  return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() > 0 && s.height() > 0;
}

QString errorText(QPdfDocument::Error e) {
  switch (e) {
  case QPdfDocument::Error::FileNotFound: return QStringLiteral("file not found");
  case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("not a PDF file");
  case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("password protected");
  case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("unsupported security");
  default: return QStringLiteral("cannot be read");
  }
}

// The file is read whole: a file changed in place after opening would leave
// the library waiting for data that never comes.
PdfOpenResult openDocument(QPdfDocument &doc, QBuffer &bytes, const QString &path) {
  PdfOpenResult r;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    r.error = errorText(QPdfDocument::Error::FileNotFound);
    return r;
  }
  bytes.setData(file.readAll());
  file.close();
  if (!bytes.open(QIODevice::ReadOnly)) {
    r.error = errorText(QPdfDocument::Error::Unknown);
    return r;
  }
  doc.load(&bytes);
  const QPdfDocument::Error e = doc.error();
  if (e != QPdfDocument::Error::None || doc.status() != QPdfDocument::Status::Ready) {
    r.error = errorText(e == QPdfDocument::Error::None ? QPdfDocument::Error::Unknown : e);
    return r;
  }
  r.pageCount = doc.pageCount();
  if (r.pageCount <= 0) {
    r.error = QStringLiteral("no pages");
    return r;
  }
  r.firstPageSize = doc.pagePointSize(0);
  if (!isUsableSize(r.firstPageSize)) {
    r.error = QStringLiteral("first page has no size");
    return r;
  }
  r.ok = true;
  return r;
}

// The page on white (the library leaves the paper transparent).
QImage renderPage(QPdfDocument &doc, int page, QSize size) {
  if (page < 1 || page > doc.pageCount() || size.isEmpty()) return {};
  const QImage ink = doc.render(page - 1, size);
  if (ink.isNull()) return {};
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, ink);
  return out;
}

// Opens the file's bytes as a document of this job (the bytes are read whole).
void loadBytes(QPdfDocument &doc, QBuffer &buffer, const QByteArray &bytes) {
  buffer.setData(bytes);
  if (buffer.open(QIODevice::ReadOnly)) doc.load(&buffer);
}

}  // namespace

// Renders the wanted pages one by one until none is left or the renderer is
// gone; each job holds its own document.
void PdfRenderer::drain(const std::shared_ptr<Shared> &s, QPdfDocument &doc, jobs::Job &job) {
  QMutexLocker lock(&s->mutex);
  while (!job.isCancelled() && !s->wanted.isEmpty()) {
    const int page = s->wanted.takeFirst();
    const QSize size = s->pixelSize;
    lock.unlock();
    const QImage image = renderPage(doc, page, size);
    const QImage half = image.width() >= 2 && image.height() >= 2
                            ? image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            : image;
    lock.relock();
    ++s->renderCount;
    job.post([self = this, page, image, half] { emit self->rendered(page, image, half); });
  }
  s->draining = false;
}

PdfRenderer::PdfRenderer(QObject *parent)
    : QObject(parent), shared_(std::make_shared<Shared>()),
      documentId_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  qRegisterMetaType<PdfOpenResult>();
}

// Its jobs are cancelled (this is their context) and end on their own; a
// page being rendered is finished off the window's thread.
PdfRenderer::~PdfRenderer() = default;

void PdfRenderer::open(const QString &path) {
  if (openAsked_) return;
  openAsked_ = true;
  {
    QMutexLocker lock(&shared_->mutex);
    shared_->draining = true;  // the open job renders what is wanted meanwhile
  }
  jobs::start({.pool = jobs::Pool::pdf, .context = this}, [this, s = shared_, path](jobs::Job &job) {
    QBuffer bytes;
    QPdfDocument doc;
    const PdfOpenResult r = openDocument(doc, bytes, path);
    {
      QMutexLocker lock(&s->mutex);
      s->ready = r.ok;
      if (r.ok) s->bytes = bytes.data();
      else s->wanted.clear();
    }
    job.post([self = this, r] { emit self->opened(r); });
    if (r.ok) {
      drain(s, doc, job);
    } else {
      QMutexLocker lock(&s->mutex);
      s->draining = false;
    }
  });
}

void PdfRenderer::setWanted(const QList<int> &pages, QSize pixelSize) {
  QMutexLocker lock(&shared_->mutex);
  shared_->wanted = pages;
  shared_->pixelSize = pixelSize;
  if (shared_->draining || !shared_->ready || pages.isEmpty()) return;
  shared_->draining = true;
  jobs::start({.pool = jobs::Pool::pdf, .context = this}, [this, s = shared_](jobs::Job &job) {
    QBuffer buffer;
    QPdfDocument doc;
    {
      QMutexLocker lock(&s->mutex);
      loadBytes(doc, buffer, s->bytes);
    }
    drain(s, doc, job);
  });
}

int PdfRenderer::renderCount() const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->renderCount;
}
