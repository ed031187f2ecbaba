#include "editor/pdf_renderer.h"

#include "base/guarded.h"

#include <QLoggingCategory>
#include <QBuffer>
#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QPdfDocument>
#include <QThread>
#include <QUuid>
#include <QWaitCondition>
#include <cmath>

Q_LOGGING_CATEGORY(lcPdfRenderer, "editor.pdf", QtWarningMsg)

// What the UI thread and the worker share, under the mutex.
struct PdfRenderer::Shared {
  QMutex mutex;
  QWaitCondition wake;
  bool quit = false;
  QString openPath;
  bool openPending = false;
  QList<int> wanted;
  QSize pixelSize;
  int renderCount = 0;
  QThread *thread = nullptr;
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

}  // namespace

PdfRenderer::PdfRenderer(QObject *parent)
    : QObject(parent), shared_(std::make_shared<Shared>()),
      documentId_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  qRegisterMetaType<PdfOpenResult>();
  std::shared_ptr<Shared> s = shared_;
  // The worker ends before this object does (the destructor waits), so the
  // queued answers always find it; answers still queued then are dropped.
  PdfRenderer *self = this;
  s->thread = QThread::create([s, self] {
    QBuffer bytes;
    QPdfDocument doc;
    QMutexLocker lock(&s->mutex);
    while (true) {
      while (!s->quit && !s->openPending && (s->wanted.isEmpty() || doc.status() != QPdfDocument::Status::Ready))
        s->wake.wait(&s->mutex);
      if (s->quit) return;
      if (s->openPending) {
        s->openPending = false;
        const QString path = s->openPath;
        lock.unlock();
        const PdfOpenResult r = openDocument(doc, bytes, path);
        QMetaObject::invokeMethod(self, [self, r] {
          guarded(lcPdfRenderer, "pdf opened", [&] { emit self->opened(r); });
        }, Qt::QueuedConnection);
        lock.relock();
        continue;
      }
      const int page = s->wanted.takeFirst();
      const QSize size = s->pixelSize;
      lock.unlock();
      const QImage image = renderPage(doc, page, size);
      const QImage half = image.width() >= 2 && image.height() >= 2
                              ? image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              : image;
      lock.relock();
      ++s->renderCount;
      QMetaObject::invokeMethod(self, [self, page, image, half] {
        guarded(lcPdfRenderer, "pdf page rendered", [&] { emit self->rendered(page, image, half); });
      }, Qt::QueuedConnection);
    }
  });
  s->thread->setObjectName(QStringLiteral("pdf renderer"));
  s->thread->start(QThread::LowPriority);
}

PdfRenderer::~PdfRenderer() {
  {
    QMutexLocker lock(&shared_->mutex);
    shared_->quit = true;
    shared_->wanted.clear();
    shared_->wake.wakeAll();
  }
  shared_->thread->wait();
  delete shared_->thread;
}

void PdfRenderer::open(const QString &path) {
  if (openAsked_) return;
  openAsked_ = true;
  QMutexLocker lock(&shared_->mutex);
  shared_->openPath = path;
  shared_->openPending = true;
  shared_->wake.wakeAll();
}

void PdfRenderer::setWanted(const QList<int> &pages, QSize pixelSize) {
  QMutexLocker lock(&shared_->mutex);
  shared_->wanted = pages;
  shared_->pixelSize = pixelSize;
  shared_->wake.wakeAll();
}

int PdfRenderer::renderCount() const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->renderCount;
}
