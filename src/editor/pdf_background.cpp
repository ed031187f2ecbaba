/*
 * Carries one note's background PDF from its stored name to pages held by the controller, then
 * sizes the canvas to match. start() records the path in source_ and begins polling; every pass
 * runs step(), which reads pdfPath_, isPdfExist_, controller_ and document_ to see how far the
 * loading has come. onOpened() enters the same chain from the renderer's answer, and renderPages()
 * ends it by giving the renderer away to a PdfPages. followNote() clears those fields before
 * calling start() again, since any left over would make the chain skip a step for the new file.
 */
#include "editor/pdf_background.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "dataMachine/sync_service.h"
#include "editor/block_source.h"
#include "editor/editor_machine.h"
#include "editor/pdf_pages.h"
#include "editor/pdf_renderer.h"

#include <QLoggingCategory>
#include <QTimer>
#include <cmath>

Q_LOGGING_CATEGORY(lcPdfBackground, "editor.pdfbackground", QtWarningMsg)

SquareFit fitSquare(QSizeF trueSquare, std::optional<double> pdfHeight, double pageHeight) {
  // With a tile height of 1272, content of 1200.7 x 5000 and a PDF 7632 high, p is 1200, c rises
  // to 7632, r is the minimum 2700, and s is 7632 because that exceeds 3 x 1272 = 3816.
  SquareFit f;
  // Clamping comes before the cast because converting an out-of-range double to int is undefined;
  // NaN and infinities become 0.
  auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(std::trunc(v), -1e9, 1e9)) : 0; };
  f.p = whole(trueSquare.width());
  f.c = whole(trueSquare.height());
  if (pdfHeight && *pdfHeight > f.c) f.c = whole(*pdfHeight);
  f.r = f.p > 2700 ? f.p : 2700;
  f.s = f.c > 3 * pageHeight ? f.c : whole(3 * pageHeight);
  return f;
}

// The reference is to one object shared by all instances; a poll already running keeps the
// interval it was started with.
PdfBackground::Delays &PdfBackground::delays() {
  static Delays d;
  return d;
}

PdfBackground::PdfBackground(NoteMachine *store, EditorMachine *em, block_source::CloudFetcher *fetcher, QObject *parent)
    : QObject(parent), store_(store), em_(em), fetcher_(fetcher) {
  shown_.start();
  if (em_) {
    // Set here and not reassigned afterwards, so this object stays bound to one entity even when
    // the controller moves on.
    note_ = em_->note().entity;
    connectGuarded(em_.data(), &EditorMachine::layerChanged, this, lcPdfBackground, "pdf note", [this] { followNote(); });
  }
}

PdfBackground::~PdfBackground() { closeTimer(); }

QString PdfBackground::stateName(State state) {
  switch (state) {
  case State::none: return QStringLiteral("none");
  case State::waiting: return QStringLiteral("waiting");
  case State::missing: return QStringLiteral("missing");
  case State::open: return QStringLiteral("open");
  case State::failed: return QStringLiteral("failed");
  }
  return {};
}

QString PdfBackground::notice() const {
  switch (state_) {
  case State::none: return {};
  case State::missing: return QStringLiteral("PDF文件不存在");
  case State::failed: return QStringLiteral("PDF文件无法打开");
  // An open document still reads as loading: the state turns open when the pages are handed over,
  // while page 1 is rendered by a job and may arrive later.
  case State::waiting:
  case State::open: return QStringLiteral("PDF文件加载中...");
  }
  return {};
}

// Compares entity pointers, not ids; the test of note_ keeps two nulls from counting as a match.
bool PdfBackground::isOwnNote() const { return em_ && note_ && em_->note().entity == note_; }

void PdfBackground::start() {
  if (!isOwnNote()) return;
  started_ = true;
  source_ = note_->bgFilePath;
  if (!source_.isEmpty() && !em_->exported().pdfImages) {
    setState(State::waiting);
    startTimer();
    isPdfReady();
    return;
  }
  // The pages of this note are held already (the page was built again).
  if (!source_.isEmpty()) setState(State::open);
  // pdfHeight_ is unset on this path, so the fit rests on the measured content and the tile height
  // alone.
  autoSetSquare();
}

void PdfBackground::startTimer() {
  if (timer_) return;
  timer_ = new QTimer(this);
  timer_->setInterval(delays().poll);
  connectGuarded(timer_, &QTimer::timeout, this, lcPdfBackground, "pdf poll", [this] { isPdfReady(); });
  timer_->start();
}

// Can run inside the timer's own timeout, by way of step(), hence deleteLater() instead of delete.
// Clearing timer_ is what lets startTimer() create a new one.
void PdfBackground::closeTimer() {
  if (!timer_) return;
  timer_->stop();
  timer_->deleteLater();
  timer_ = nullptr;
}

void PdfBackground::setState(State state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state);
}

void PdfBackground::isPdfReady() {
  // Steps that need no waiting follow each other at once.
  for (int i = 0; i < 8 && step() == Step::next; ++i) {
  }
}

PdfBackground::Step PdfBackground::step() {
  if (!isOwnNote()) {
    closeTimer();
    return Step::wait;
  }
  const QString &bg = note_->bgFilePath;
  if (bg.isEmpty()) {
    closeTimer();
    return Step::wait;
  }
  if (pdfPath_.isEmpty()) {
    const block_source::Source source = block_source::parse(bg);
    // A stored name that would leave the file folder is never read.
    pdfPath_ = store_ ? block_source::localPath(source, store_->state().localPath) : QString();
    // pdfPath_ stays empty here, so the next poll tries to resolve the name again.
    if (pdfPath_.isEmpty()) {
      setState(State::missing);
      return Step::wait;
    }
    if (!file::isFileExists(pdfPath_) && fetcher_ &&
        block_source::isCloudAddress(source.remote, block_source::CloudConfig::fromDeployment())) {
      // The fetch can finish after this object is gone, so the callback holds a QPointer and does
      // nothing once it is null.
      QPointer<PdfBackground> self(this);
      fetcher_->fetchLater(source.remote, pdfPath_, [self] {
        if (self) guarded(lcPdfBackground, "pdf fetched", [&] { self->isPdfReady(); });
      });
    }
    return Step::next;
  }
  if (!isPdfExist_) {
    // Once true, the file is not looked for again until followNote() clears the flag.
    isPdfExist_ = file::isFileExists(pdfPath_);
    if (!isPdfExist_) {
      // It may still be arriving: the poll goes on.
      setState(fetcher_ && fetcher_->isFetching(pdfPath_) ? State::waiting : State::missing);
      return Step::wait;
    }
    setState(State::waiting);
    return Step::next;
  }
  if (!controller_) {
    controller_ = std::make_unique<PdfRenderer>();
    connectGuarded(controller_.get(), &PdfRenderer::opened, this, lcPdfBackground, "pdf opened",
                   [this](const PdfOpenResult &r) { onOpened(r); });
    controller_->open(pdfPath_);
    return Step::wait;
  }
  // Opening runs on a job; polls in the meantime end here, until onOpened() fills document_ and
  // calls the chain itself.
  if (!document_) return Step::wait;
  renderPages();
  return Step::wait;
}

void PdfBackground::onOpened(const PdfOpenResult &result) {
  if (!result.ok) {
    // The file stays as it is; the tile says it cannot be opened.
    qCWarning(lcPdfBackground) << "background PDF cannot be opened:" << result.error;
    closeTimer();
    setState(State::failed);
    return;
  }
  document_ = std::make_unique<PdfOpenResult>(result);
  isPdfReady();
}

void PdfBackground::renderPages() {
  closeTimer();
  if (!controller_ || !document_) return;
  double h = em_->exported().pdfPageHeight;
  pdfPageCount_ = document_->pageCount;
  if (h == 0) {
    const QSizeF size = document_->firstPageSize;
    // A first page of 595 x 842 points gives 900 x 842 / 595 = 1273.6, so 1273. The lower bound of
    // 1 matters because 0 means that no height is set; the division relies on the renderer
    // reporting ok only for a finite, positive page size.
    h = std::clamp(std::trunc(900 * size.height() / size.width()), 1.0, 1e9);
    if (em_->exported().pdfPageHeight != h) {
      em_->exports().setPdfPageHeight(h);
      em_->refresh();
    }
  }
  // From here PdfPages owns the renderer and controller_ is null.
  auto pages = std::make_shared<PdfPages>(em_.data(), std::move(controller_), pdfPageCount_, int(h));
  em_->exports().setPdfImages(pages);
  // The PdfPages constructor only subscribes to geometry changes, so without this call nothing
  // would be rendered until the next one.
  pages->follow();
  loadedHere_ = true;
  setState(State::open);
  // Runs on the first hand-over since construction or the last followNote(). Three pages of 1273
  // make 3819. storeFit_ must be set before the fit is scheduled, as fitNow() consumes it.
  if (!pdfHeight_) {
    pdfHeight_ = h * pdfPageCount_;
    storeFit_ = em_->takeInsertedBackground(note_->id, source_);
    autoSetSquare();
  }
  em_->refresh();
}

void PdfBackground::followNote() {
  // layerChanged also arrives for other reasons; only a path that differs from source_ goes
  // further. Before start() there is nothing to drop, and start() reads the path itself.
  if (!started_ || !isOwnNote() || note_->bgFilePath == source_) return;
  // Removed or replaced: the pages shown so far go.
  closeTimer();
  controller_.reset();
  document_.reset();
  pdfPath_.clear();
  isPdfExist_ = false;
  pdfHeight_.reset();
  loadedHere_ = false;
  firstPageMs_.reset();
  source_ = note_->bgFilePath;
  if (em_->exported().pdfImages || em_->exported().pdfPageHeight != 0) {
    // start() takes held pages as a sign that loading is done, so the old ones must go first. The
    // height is zeroed because renderPages() measures page 1 only when it finds 0.
    em_->exports().setPdfImages(nullptr);
    em_->exports().setPdfPageHeight(0);
    em_->refresh({.what = EditorChange::geometry});
  }
  setState(State::none);
  start();
}

void PdfBackground::pagePainted(int page) {
  if (page == 1 && loadedHere_ && !firstPageMs_) firstPageMs_ = shown_.elapsed();
}

void PdfBackground::autoSetSquare() {
  // With this as the timer's context, the call is dropped if the object is destroyed before the
  // delay ends.
  QTimer::singleShot(delays().fit, this, guard(lcPdfBackground, "canvas fit", [this] { fitNow(); }));
}

SquareFit PdfBackground::fitShown() {
  const SquareFit fit = fitSquare(em_->exports().getTrueSquare(), pdfHeight_, em_->pageTileHeight());
  em_->setFittedSize(QSize(fit.r, fit.s));
  fitted_ = true;
  return fit;
}

void PdfBackground::contentMeasured() {
  if (fitted_ && isOwnNote()) fitShown();
}

void PdfBackground::fitNow() {
  if (!isOwnNote()) return;
  const SquareFit fit = fitShown();
  // The flag is cleared as it is read, even without a store, so later fits only change what is
  // shown.
  if (!std::exchange(storeFit_, false) || !store_) return;
  // A background the user inserted: its pages' height is the note's.
  const int h = note_->height;
  // A stored height up to 600 above the need is left alone: for a fit of 3819, heights from 3819
  // to 4419 stay, while 3818 and 4420 are replaced.
  if (h >= fit.s && fit.s + 600 >= h) return;
  store_->saveEditedEntity(note_, {.height = fit.s}, NoteWrite::geometry);
  NoteServices::of(*store_).sync().updateExtraApi(note_->id, QStringLiteral("height"), fit.s);
  em_->updatePaintSize();
  em_->refresh({.what = EditorChange::geometry});
}
