#include "editor/pdf_renderer.h"

#include "base/job.h"
#include "base/lazy_module.h"
#include "editor/pdf_engine.h"

#include <QFile>
#include <QMutex>
#include <QPainter>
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

// Opens the bytes as a document of this job; null when they cannot be read
// (or the library is missing), with why not in *error.
std::unique_ptr<pdf_engine::Document> openBytes(const QByteArray &bytes, QString *error = nullptr) {
  auto entry = reinterpret_cast<pdf_engine::Entry>(lazy_module::resolve(pdf_engine::kModule, pdf_engine::kEntry));
  const pdf_engine::Engine *engine = entry ? entry() : nullptr;
  if (!engine) {
    if (error) *error = QStringLiteral("cannot be read");
    return nullptr;
  }
  return engine->open(bytes, error);
}

// The file is read whole: a file changed in place after opening would leave
// the library waiting for data that never comes.
PdfOpenResult openDocument(std::unique_ptr<pdf_engine::Document> &doc, QByteArray &bytes, const QString &path) {
  PdfOpenResult r;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    r.error = QStringLiteral("file not found");
    return r;
  }
  bytes = file.readAll();
  file.close();
  doc = openBytes(bytes, &r.error);
  if (!doc) return r;
  r.pageCount = doc->pageCount();
  if (r.pageCount <= 0) {
    r.error = QStringLiteral("no pages");
    return r;
  }
  r.firstPageSize = doc->pagePointSize(0);
  if (!isUsableSize(r.firstPageSize)) {
    r.error = QStringLiteral("first page has no size");
    return r;
  }
  r.ok = true;
  return r;
}

// The page on white (the library leaves the paper transparent).
QImage renderPage(pdf_engine::Document *doc, int page, QSize size) {
  if (!doc || page < 1 || page > doc->pageCount() || size.isEmpty()) return {};
  const QImage ink = doc->render(page - 1, size);
  if (ink.isNull()) return {};
  QImage out(size, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, ink);
  return out;
}

}  // namespace

// Renders the wanted pages one by one until none is left or the renderer is
// gone; each job holds its own document.
void PdfRenderer::drain(const std::shared_ptr<Shared> &s, pdf_engine::Document *doc, jobs::Job &job) {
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
    QByteArray bytes;
    std::unique_ptr<pdf_engine::Document> doc;
    const PdfOpenResult r = openDocument(doc, bytes, path);
    {
      QMutexLocker lock(&s->mutex);
      s->ready = r.ok;
      if (r.ok) s->bytes = bytes;
      else s->wanted.clear();
    }
    job.post([self = this, r] { emit self->opened(r); });
    if (r.ok) {
      drain(s, doc.get(), job);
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
    QByteArray bytes;
    {
      QMutexLocker lock(&s->mutex);
      bytes = s->bytes;
    }
    const std::unique_ptr<pdf_engine::Document> doc = openBytes(bytes);
    drain(s, doc.get(), job);
  });
}

int PdfRenderer::renderCount() const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->renderCount;
}
