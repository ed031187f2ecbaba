// PdfBackground: for one note page, the loading of the note's background PDF
// and the fitting of the note's stored canvas size to its content.
//
// Loading runs as steps, started at once and then by a 600 ms poll: resolve
// the stored file's local path (asking for its cloud copy when it is missing),
// wait until the file is there, open it on a PdfRenderer, then take the page
// height from page 1 (trunc(900 x h / w); every page shares it), hand the
// controller one PdfPages entry per page and fit the canvas. Steps that can go
// on without waiting run in the same tick. A file that cannot be opened stops
// the poll (state failed); a missing file keeps it checking (state missing).
// A page whose background is removed or replaced drops the PDF state again.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class EditorMachine;
class Entity;
class NoteMachine;
class PdfRenderer;
struct PdfOpenResult;
class QTimer;

namespace block_source {
class CloudFetcher;
}

// The canvas a note's content needs (autoSetSquare): at least 2700 wide and
// three page heights high.
struct SquareFit {
  int p = 0, c = 0;  // content width and height (c at least the PDF's height)
  int r = 0, s = 0;  // the size the canvas needs
};
// trueSquare: the content's extent; pdfHeight: the PDF's total height when
// known; pageHeight: the tile height.
SquareFit fitSquare(QSizeF trueSquare, std::optional<double> pdfHeight, double pageHeight);

class PdfBackground : public QObject {
  Q_OBJECT
public:
  enum class State { none, waiting, missing, open, failed };
  struct Delays {
    int poll = 600;  // the loading poll
    int fit = 600;   // before the stored canvas size is fitted
  };
  static Delays &delays();

  // fetcher asks for missing files' cloud copies (none: never asked).
  PdfBackground(NoteMachine *store, EditorMachine *em, block_source::CloudFetcher *fetcher, QObject *parent = nullptr);
  ~PdfBackground() override;

  // The page's first frame: the loading when the note has a PDF whose pages
  // the controller does not hold yet, else the fitting.
  void start();
  State state() const { return state_; }
  static QString stateName(State state);
  bool isPolling() const { return timer_ != nullptr; }
  // Page height x page count once the pages are handed over.
  std::optional<double> pdfHeight() const { return pdfHeight_; }
  // What tile "1-1" shows instead of page 1 ("" nothing).
  QString notice() const;
  // ms from construction to the first paint of page 1; none until then, or
  // when this page did not load the PDF.
  std::optional<qint64> firstPageMs() const { return firstPageMs_; }
  // The tiles painted a page's image.
  void pagePainted(int page);
  // After the fit delay, the canvas shows at least what the content needs;
  // the note itself is not changed (opening a note never rewrites it), except
  // after the user inserted this background (EditorMachine::
  // backgroundInserted): then the height the pages need is stored and sent.
  void autoSetSquare();
  // The content's extent was measured again after the fit (a long text's
  // estimated height replaced by its laid-out one): once fitted, the canvas is
  // fitted to it again; nothing is stored.
  void contentMeasured();

signals:
  void stateChanged(PdfBackground::State state);

private:
  enum class Step { next, wait };
  void isPdfReady();
  Step step();
  void closeTimer();
  void startTimer();
  void setState(State state);
  void onOpened(const PdfOpenResult &result);
  void renderPages();
  // The background of the note changed since it was loaded: drop the PDF.
  void followNote();
  void reset();
  void fitNow();
  // The canvas the content needs, shown from now on; answers the fit.
  SquareFit fitShown();
  // The controller still holds the note this page was made for.
  bool isOwnNote() const;

  QPointer<NoteMachine> store_;
  QPointer<EditorMachine> em_;
  std::shared_ptr<const Entity> note_;
  QPointer<block_source::CloudFetcher> fetcher_;
  QTimer *timer_ = nullptr;
  std::unique_ptr<PdfRenderer> controller_;
  std::unique_ptr<PdfOpenResult> document_;
  int pdfPageCount_ = 0;
  QString pdfPath_;
  bool isPdfExist_ = false;
  std::optional<double> pdfHeight_;
  QString source_;  // the bgFilePath being shown
  State state_ = State::none;
  QElapsedTimer shown_;
  std::optional<qint64> firstPageMs_;
  bool fitted_ = false;  // the canvas was fitted for this page
  bool loadedHere_ = false;
  bool storeFit_ = false;  // the background was just inserted
  bool started_ = false;
};
