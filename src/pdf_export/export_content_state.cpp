/*
 * Drives one export page from the nodes handed over to a preview, a saved PDF or a print. open
 * copies the nodes into source_; renderPages gathers their pictures and lays the groups out one by
 * one into building_, which replaces columns_ when the last is done. generation_ ties these steps
 * together: a new rendering or a clearing raises it, and a waiting step that finds another number
 * stops. Saving lays out copies on a worker, while printing paints columns_ as they stand, and
 * both start from the shown phase only.
 */
#include "pdf_export/export_content_state.h"
#include "dataMachine/note_services.h"

#include "base/file.h"
#include "base/guarded.h"
#include "base/job.h"
#include "dataMachine/machine.h"
#include "pdf_export/pdf_images.h"
#include "pdf_export/pdf_print_dialog.h"
#include "base/storage.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcPdfExport, "pdf.export", QtWarningMsg)

namespace pdf_print {
namespace {
// The pointer starts null and is not deleted here, so ownership of the dialog stays outside.
PdfPrintDialog *&slot() {
  static PdfPrintDialog *d = nullptr;
  return d;
}
}  // namespace
void setPrintDialog(PdfPrintDialog *dialog) { slot() = dialog; }
PdfPrintDialog *printDialog() { return slot(); }
}  // namespace pdf_print

namespace {
const QString kNoFolder = QStringLiteral("您没有选择文件夹");

// The suggested file name: "/", "\" and "." of the title become "-".
QString fileNameFor(const QString &title) {
  // "a/b.c" gives "a-b-c.pdf": the ending is added after the replacing, so its own dot stays.
  QString name = title;
  for (QChar c : {QChar(u'/'), QChar(u'\\'), QChar(u'.')}) name.replace(c, QLatin1Char('-'));
  if (name.isEmpty()) name = QStringLiteral("未命名");
  return name + QStringLiteral(".pdf");
}
}  // namespace

// Returned by reference so that an assignment changes the interval. refreshPage reads it again
// before it starts the timer, so a new value counts from the next start.
int &ExportContentState::refreshMs() {
  static int ms = 600;
  return ms;
}

ExportContentState::ExportContentState(const NoteMachine *store, QObject *parent)
    : QObject(parent), store_(store), fetcher_(new pdf_images::ImageFetcher(this)) {
  refresh_.setInterval(refreshMs());
  connect(&refresh_, &QTimer::timeout, this, [this] {
    guarded(lcPdfExport, "refresh tick", [&] {
      // Fonts that are not ready are loaded again on each tick; the timer stops once they are,
      // just before the rendering.
      if (!fonts_.ready()) fonts_ = PdfFonts::load(store_ ? store_->state().localPath : file::localPath());
      if (!fonts_.ready()) return;
      refresh_.stop();
      renderPages();
    });
  });
}

// A write still running when the page goes is cancelled (this being its context), not waited for.
ExportContentState::~ExportContentState() = default;

// Waiting for fonts counts as busy too, not just the layout itself.
bool ExportContentState::isBusy() const { return phase_ != Phase::shown || writing_ || printing_; }

void ExportContentState::setPhase(Phase p) {
  if (phase_ == p) return;
  phase_ = p;
  emit phaseChanged();
}

void ExportContentState::open(const QList<QList<DocumentNodePtr>> &groups, const QString &title) {
  source_ = PdfSource{title, {}};
  // Null nodes are dropped but their group stays, even when empty, so the preview keeps one column
  // per group.
  for (const auto &group : groups) {
    QList<PdfNode> nodes;
    nodes.reserve(group.size());
    for (const DocumentNodePtr &node : group)
      if (node) nodes.append(PdfNode::from(*node));
    source_.groups.append(nodes);
  }
  // An editor size of 16 gives a text size of 10.
  textSize_ = (store_ ? NoteServices::of(*store_).settings().fontSize() : 16.0) - 6;
  fonts_ = PdfFonts::load(store_ ? store_->state().localPath : file::localPath());
  opened_ = true;
  if (fonts_.ready()) renderPages();
  else refreshPage();
}

void ExportContentState::refreshPage() {
  // A running timer is left alone: a second change within the interval shares the tick already due
  // instead of pushing it back.
  if (refresh_.isActive()) return;
  refresh_.setInterval(refreshMs());
  refresh_.start();
}

void ExportContentState::clearPages() {
  // Raised although nothing new starts yet, so that a fetch or layout still under way cannot bring
  // the old pages back.
  ++generation_;
  building_.clear();
  if (!columns_.isEmpty()) {
    columns_.clear();
    emit pagesChanged();
  }
  setPhase(Phase::waitingForFonts);
}

void ExportContentState::renderPages() {
  // A face chosen before open is kept in face_ and used by the first rendering.
  if (!opened_) return;
  const quint64 generation = ++generation_;
  building_.clear();
  setPhase(Phase::rendering);
  context_.styles = PdfStyleSheet(textSize_, face_, fonts_);
  context_.dataPath = store_ ? store_->state().localPath : file::localPath();
  context_.maxPictureHeight = pdf_pages::kBodyHeight;
  QStringList links, stored;
  for (const auto &group : source_.groups)
    for (const PdfNode &node : group) {
      // Videos go into neither list. A picture with a link address goes to the fetcher; another
      // one that reduceUrl accepts is listed by its path below the data folder, without the
      // leading separator.
      if (node.kind != PdfNode::Kind::image || pdf_images::isVideo(node.imageUrl)) continue;
      if (const QString a = pdf_images::linkAddress(node.imageUrl); !a.isEmpty()) links << a;
      else if (const std::optional<QString> path = pdf_images::reduceUrl(node.imageUrl, context_.dataPath))
        stored << path->mid(context_.dataPath.size() + 1);
    }
  // A stored picture the store is still writing (a first start's guide
  // pictures) is laid out once it is on disk.
  if (store_ && store_->files().whenWritten(stored, this, [this, generation, links] {
        // When whenWritten returns true, this callback carries the rendering on, perhaps after a
        // newer one has begun, hence the check. On false, or without a store, the fetch below
        // follows at once.
        if (generation == generation_) guarded(lcPdfExport, "pictures written", [&] { fetchAndRender(generation, links); });
      }))
    return;
  fetchAndRender(generation, links);
}

void ExportContentState::fetchAndRender(quint64 generation, const QStringList &links) {
  if (links.isEmpty()) {
    // Pictures of an earlier rendering are dropped, and the zero timer lets renderPages return
    // before the first group is laid out.
    context_.images = {};
    QTimer::singleShot(0, this, [this, generation] {
      guarded(lcPdfExport, "render", [&] { renderNextGroup(generation, 0); });
    });
    return;
  }
  fetcher_->fetch(links, [this, generation](pdf_images::FetchedImages images) {
    // Checked before the images are stored, so a late answer cannot replace the pictures of a
    // newer rendering.
    if (generation != generation_) return;
    context_.images = std::move(images);
    renderNextGroup(generation, 0);
  });
}

void ExportContentState::renderNextGroup(quint64 generation, qsizetype group) {
  // With no groups, one column is built from an empty node list and the rendering ends in this
  // call. With three, indexes 0, 1 and 2 take a turn each and the last one publishes.
  if (generation != generation_) return;
  // One group per turn of the event loop: the window keeps painting.
  if (source_.groups.isEmpty()) building_.append(pdf_pages::buildColumn(context_, {}, true, source_.title));
  else building_.append(pdf_pages::buildColumn(context_, source_.groups[group], group == 0, source_.title));
  if (group + 1 < source_.groups.size()) {
    QTimer::singleShot(0, this, [this, generation, group] {
      guarded(lcPdfExport, "render", [&] { renderNextGroup(generation, group + 1); });
    });
    return;
  }
  // columns_ is replaced before the two signals, so a listener to either already reads the new
  // pages.
  columns_ = std::move(building_);
  building_.clear();
  setPhase(Phase::shown);
  emit pagesChanged();
}

void ExportContentState::setFace(const QString &face) {
  if (face != QLatin1String("msyh") && face != QLatin1String("simfang")) return;
  face_ = face;
  clearPages();
  emit settingsChanged();
  renderPages();
}

void ExportContentState::applyHeader(int position, const QString &text) {
  // A position out of range moves to the nearest end: 5 becomes 3 and -1 becomes 0.
  settings_.headerPosition = qBound(0, position, 3);
  settings_.header = text;
  clearPages();
  emit settingsChanged();
  refreshPage();
}

void ExportContentState::applyNumbers(int position, int startPage) {
  settings_.numberPosition = qBound(0, position, 3);
  settings_.startPage = startPage;
  clearPages();
  emit settingsChanged();
  refreshPage();
}

void ExportContentState::setNumberStyle(const QString &style) {
  if (settings_.numberStyle == style) return;
  // The columns stay as they are. A save copies the style when it starts, and a print reads it
  // when the dialog answers.
  settings_.numberStyle = style;
  emit settingsChanged();
}

void ExportContentState::saveFile() {
  if (writing_ || phase_ != Phase::shown) return;
  QString tempPath;
  {
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/korvane-pdf-XXXXXX.pdf"));
    // The object ends with this block while the path is still needed, so its own removal is
    // switched off and the shared pointer's deleter below takes over.
    temp.setAutoRemove(false);
    if (!temp.open()) {
      emit notice(false, QStringLiteral("导出失败，") + temp.errorString());
      return;
    }
    tempPath = temp.fileName();
  }
  // The temporary file goes with the last of the job and the answer that hold it.
  auto temp = std::shared_ptr<const QString>(new QString(tempPath), [](const QString *path) {
    QFile::remove(*path);
    delete path;
  });
  writing_ = true;
  // The worker maps the nodes afresh: nothing it lays out is shared with the preview.
  jobs::start<QString>(
      {.pool = jobs::Pool::pdfExport, .context = this},
      [context = context_, source = source_, settings = settings_, temp](jobs::Job &job) {
        // An exception becomes the returned error text, so saved has a single failure path; an
        // empty string means success.
        try {
          const QList<pdf_pages::Column> columns = pdf_pages::buildColumns(context, source, &job.token());
          return pdf_pages::writePdf(*temp, source.title, columns, settings, context.styles, &job.token());
        } catch (const std::exception &e) {
          return QString::fromUtf8(e.what());
        }
      },
      [this, temp](const QString &error) { saved(temp, error); });
  // phase_ has not moved, but isBusy also reads writing_, so listeners are told to ask again.
  emit phaseChanged();
}

void ExportContentState::saved(const std::shared_ptr<const QString> &temp, const QString &error) {
  writing_ = false;
  emit phaseChanged();
  if (!error.isEmpty()) {
    emit notice(false, QStringLiteral("导出失败，") + error);
    return;
  }
  printing_ = true;  // the save dialog is open
  // The callback holds temp, which keeps the file on disk until the save dialog has answered.
  file::exportFile(*temp, fileNameFor(source_.title), QStringLiteral("pdf"), this,
                       [this, temp](const QString &result) {
                         printing_ = false;
                         emit phaseChanged();
                         if (result.contains(QLatin1String("Error"))) {
                           QString reason = result;
                           // "Error: 您没有选择文件夹" loses its seven leading characters and then equals
                           // kNoFolder, which is how a cancelled dialog is recognised.
                           if (const qsizetype at = reason.indexOf(QLatin1String("Error: ")); at >= 0) reason.remove(at, 7);
                           emit notice(false, QStringLiteral("导出失败，") + reason);
                           // Cancelling the dialog closes the page; other failures keep it open.
                           if (reason == kNoFolder) emit closeRequested();
                           return;
                         }
                         emit notice(true, QStringLiteral("导出成功"));
                         emit closeRequested();
                       });
}

void ExportContentState::printFile() {
  if (phase_ != Phase::shown || writing_ || printing_) return;
  PdfPrintDialog *dialog = pdf_print::printDialog();
  if (!dialog) {
    emit closeRequested();
    return;
  }
  printing_ = true;
  emit phaseChanged();
  dialog->askPrint(source_.title, this, [this](QPagedPaintDevice *device) {
    guarded(lcPdfExport, "print", [&] {
      printing_ = false;
      emit phaseChanged();
      // A null device means that nothing is painted and no notice is sent; the page is asked to
      // close either way.
      if (device) {
        const QString error = pdf_pages::paintDocument(*device, columns_, settings_, context_.styles);
        if (error.isEmpty()) emit notice(true, QStringLiteral("打印成功"));
        else emit notice(false, QStringLiteral("打印失败，") + error);
      }
      emit closeRequested();
    });
  });
}
