// DrawingController: the engine of the drawing layer of the open note.
//
// It holds the pen configuration (DrawConfig), the stroke records with their
// history index (undo and redo move the index; a new stroke drops what was
// undone), the stroke in progress, and three paint layers:
//   deep   - contents of the records in force whose box meets the visible
//            window, rebuilt from the records, plus finished strokes merged in;
//   center - strokes finished since the last merge;
//   up     - the stroke in progress.
// Each layer repaints on its own signal (deepRepaint, centerRepaint,
// upRepaint), so a pointer move repaints the up layer alone.
//
// Coordinates: records are in board coordinates; contents, the pointer and the
// layers in layer coordinates = board - renderOffset (the board position of
// the visible window's top-left corner). Pointer positions are rounded to 2
// decimals before use.
#pragma once
#include "drawing_board/draw_config.h"
#include "drawing_board/paint_content.h"
#include "drawing_board/stroke_record.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using ContentList = std::vector<std::unique_ptr<PaintContent>>;

class DrawingController : public QObject {
  Q_OBJECT
public:
  using DrawCallback = std::function<void(bool changed)>;
  using Clock = std::function<qint64()>;
  // Fetches url into targetPath and calls done(true) on completion, done(false)
  // on an error; may answer later on the event loop.
  using Downloader = std::function<void(const QString &url, const QString &targetPath,
                                        std::function<void(bool)> done)>;

  // The config is not owned unless it has no QObject parent, in which case the
  // controller adopts it. A null config gets a default one.
  explicit DrawingController(DrawConfig *drawConfig = nullptr, QObject *parent = nullptr);
  ~DrawingController() override;

  // --- history -------------------------------------------------------------
  void undo();
  void redo();
  // Drops the records at and after the index (what was undone).
  void updateHistory();
  // Forgets every record (not the stroke in progress, the window or the
  // background picture). Cannot be undone.
  void clear();
  // The record texts in force: what the note saves as its "paint".
  QStringList getHistoryData() const;
  // How often the records in force were changed by drawing, undo, redo or
  // clearing; loading a list does not count.
  quint64 editCount() const { return editCount_; }

  // --- layers and window ---------------------------------------------------
  // Moves the center contents onto the deep layer; false when there were none.
  bool updateHistoryFromCenter();
  // Rebuilds the deep layer from the records in force that meet the window.
  void updateRenderHistory();
  // Sets the window; with historyIn replaces every record by the loaded list;
  // then rebuilds the deep layer (the same window over the same records keeps
  // it, and the strokes finished since join it).
  void setRenderHistory(QPointF offset, double width, double height,
                        const std::optional<QStringList> &historyIn = std::nullopt);
  // The same with a list decoded ahead.
  void setRenderHistory(QPointF offset, double width, double height, StrokeRecords loaded);
  // The same for a long list (isLongList): the records are decoded on a
  // worker. Until they are in, the layer shows only the strokes drawn
  // meanwhile, which then follow the stored ones (getHistoryData gives the
  // list as stored and those strokes); another list or clear() drops the
  // read. recordsLoaded() says when they are in.
  void loadRenderHistory(QPointF offset, double width, double height, const QStringList &stored);
  bool isLoading() const { return loading_.has_value(); }
  // Whether a stored list is long enough to be decoded off the window's thread.
  static bool isLongList(const QStringList &stored);
  // Decodes a stored list as setRenderHistory does; touches no controller,
  // so a large list can be decoded on another thread. With withContents the
  // records' contents for a window at the board's origin are made too.
  static StrokeRecords readRecords(const QStringList &stored, bool withContents = false);

  // --- the stroke in progress ----------------------------------------------
  void startDraw(QPointF point);
  void drawing(QPointF point, double pressure = 1.0);
  void endDraw(QPointF point);
  void cleanCurrentData();
  // Widens the running box of the stroke in progress (board coordinates).
  void updatePaintRange(QPointF point);

  // --- records -------------------------------------------------------------
  // The content of one record in layer coordinates, or null when it draws nothing.
  std::unique_ptr<PaintContent> dataToPaintContent(const StrokeRecord &record) const;
  // The same for a window whose top-left corner is at offset (board coordinates).
  static std::unique_ptr<PaintContent> contentOf(const StrokeRecord &record, QPointF offset);
  // Loads the background picture of a picture record (now or after a download).
  void pictureToPaintContent(const StrokeRecord &record);
  // Fetches address into the data folder's "file" folder as fileName; done(true)
  // when the download completes. Only https addresses on the cloud-file host are
  // fetched; anything else answers false.
  void downloadFileFromUrl(const QString &address, const QString &fileName, std::function<void(bool)> done);

  // --- pen settings (all on drawConfig) --------------------------------------
  PaintType paintType() const { return drawConfig_->paintType(); }
  // A different tool merges the center layer first; every tool but the
  // highlighter and the dashed pen takes lastColor (black when none) as normalColor.
  void setPaintType(PaintType t);
  QColor color() const { return drawConfig_->color(); }
  void setColor(QColor c);
  void setLastColor(QColor c);
  void setThickness(double t);
  void setIsDark(bool dark);
  bool active() const { return drawConfig_->active(); }
  DrawConfig *drawConfig() const { return drawConfig_; }
  QString modeType() const { return modeType_; }
  void setModeType(const QString &mode);
  // A null callback is ignored; the previous one stays.
  void setDrawCallback(DrawCallback f);

  // --- temporary pen memory (held "E", stylus eraser end, one-shot eraser) ---
  void setLastPen();
  void removeLastPen();
  // When a pen is saved: restores tool (merging the center layer), width and
  // colour, forgets it and answers true.
  bool restoreLastPen();
  PaintType lastPen() const { return lastPen_; }
  double lastPenWeight() const { return lastPenWeight_; }
  QColor lastPenColor() const { return lastColor_; }

  // --- state ---------------------------------------------------------------
  const PaintContent *currentContent() const { return currentContent_.get(); }
  const std::vector<RecordPoint> &currentPoints() const { return currentPoints_; }
  const std::vector<RecordPoint> &currentPath() const { return currentPath_; }
  const std::vector<QPointF> &smoothBuffer() const { return smoothBuffer_; }
  QPointF lastMidPoint() const { return lastMidPoint_; }
  qint64 lastDrawTime() const { return lastDrawTime_; }
  bool isDrawing() const { return isDrawing_; }
  int maxRight() const { return maxRight_; }
  int maxBottom() const { return maxBottom_; }
  QPointF renderOffset() const { return renderOffset_; }
  double renderWidth() const { return renderWidth_; }
  double renderHeight() const { return renderHeight_; }
  double renderLeft() const { return renderLeft_; }
  double renderTop() const { return renderTop_; }
  double renderRight() const { return renderRight_; }
  double renderBottom() const { return renderBottom_; }
  // Running box of the stroke in progress.
  double xLeft() const { return xLeft_; }
  double xRight() const { return xRight_; }
  double yTop() const { return yTop_; }
  double yBottom() const { return yBottom_; }
  const std::optional<QByteArray> &bgPicture() const { return bgPicture_; }
  double bgWidth() const { return bgWidth_; }
  double bgHeight() const { return bgHeight_; }

  const ContentList &historyCenter() const { return historyCenter_; }
  const ContentList &historyRender() const { return historyRender_; }
  const std::vector<StrokeRecord> &historyData() const { return historyData_; }
  const QStringList &historyDataStr() const { return historyDataStr_; }
  int currentIndex() const { return currentIndex_; }
  // Bumped whenever a layer list is replaced or emptied rather than appended
  // to, so a cached layer image knows to repaint from scratch.
  quint64 renderGeneration() const { return renderGeneration_; }
  quint64 centerGeneration() const { return centerGeneration_; }

  // --- injected services ---------------------------------------------------
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setDownloader(Downloader d) { downloader_ = std::move(d); }
  // Base address of the cloud-file host (default: the deployment setting).
  void setCloudFileBase(const QString &base) { cloudFileBase_ = base; }

signals:
  void upRepaint();
  void centerRepaint();
  void deepRepaint();
  // The records of a long list read by loadRenderHistory are in force.
  void recordsLoaded();

private:
  void callDrawCallback();
  void updateMaxSecond(double right, double bottom);
  void drawLine(QPointF p);
  void drawSmoothLine(QPointF p);
  void emptyRecords();
  // Whether the window changed.
  bool setWindow(QPointF offset, double width, double height);
  void adoptRecords(StrokeRecords &loaded);
  // A long list read by loadRenderHistory put in force before the strokes
  // drawn while it was read.
  void takeLoaded(StrokeRecords loaded);
  // updateRenderHistory, taking the contents made ahead for the records when given.
  void renderRecords(std::vector<std::unique_ptr<PaintContent>> *ahead);
  void appendRecord(StrokeRecord record, const QString &text);
  // Forgets a read of loadRenderHistory still under way.
  void dropLoad();

  DrawConfig *drawConfig_ = nullptr;
  DrawCallback drawCallback_;
  std::unique_ptr<PaintContent> currentContent_;
  std::vector<RecordPoint> currentPoints_;
  std::vector<RecordPoint> currentPath_;
  qint64 lastDrawTime_ = 0;
  bool isDrawing_ = false;
  QString modeType_ = QStringLiteral("TOUCH");
  int maxRight_ = 0, maxBottom_ = 0;
  QPointF lastMidPoint_;
  std::vector<QPointF> smoothBuffer_;
  QPointF renderOffset_;
  double renderWidth_ = 0, renderHeight_ = 0;
  double renderLeft_ = 0, renderTop_ = 0, renderRight_ = 0, renderBottom_ = 0;
  double xLeft_ = 0, xRight_ = 0, yTop_ = 0, yBottom_ = 0;
  std::optional<QByteArray> bgPicture_;
  double bgWidth_ = 0, bgHeight_ = 0;
  QPointF startPoint_;
  // Colour and width of the stroke in progress, fixed at startDraw.
  QColor currentColor_;
  double currentThickness_ = 0;
  ContentList historyCenter_;
  ContentList historyRender_;
  std::vector<StrokeRecord> historyData_;
  QStringList historyDataStr_;
  int currentIndex_ = 0;
  quint64 editCount_ = 0;
  PaintType lastPen_ = PaintType::defaultPen;
  double lastPenWeight_ = 0.0;
  QColor lastColor_ = QColor::fromRgba(0xDD000000u);
  quint64 renderGeneration_ = 0;
  quint64 centerGeneration_ = 0;
  bool rendered_ = false;  // the deep layer was built for the window
  // The list being read by loadRenderHistory, and that read's serial.
  std::optional<QStringList> loading_;
  quint64 loadSerial_ = 0;
  Clock clock_;
  Downloader downloader_;
  QString cloudFileBase_;
};
