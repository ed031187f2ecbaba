/*
 * Turns the open note into a picture, a markdown or text file, a set of print pages or an
 * information message. A picture runs as a chain of callbacks: a dialog asks for the background, a
 * timer starts the capture, then drawing, PNG encoding and saving follow one another until
 * finishPicture closes the chain. The export state in the editor machine is opened before the
 * dialog appears, so a way out of the chain has to end it again. Pagination and word counting are
 * free functions that work on plain data and touch no page state.
 */
#include "note_page/page_export.h"

#include "base/guarded.h"
#include "base/storage.h"
#include "drawing_board/drawing_controller.h"
#include "editor/editor_machine.h"
#include "note_page/editor_board.h"
#include "note_page/note_page.h"
#include "note_page/page_capture.h"
#include "note_page/page_view.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/rich_editor.h"
#include "transfer/note_file_export.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QDateTime>
#include <QLabel>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>
#include <limits>

Q_LOGGING_CATEGORY(lcPageExport, "note_page.export", QtWarningMsg)

namespace page_export {

// Bottoms are measured from the top of the whole document, so the limit grows with the page
// number: about 1131.43 for page 1 (1171.43 less 40) and 2342.86 for page 2. A node with its
// bottom at 1131 stays on page 1; one at 1140 closes that page and becomes the first node of page
// 2.
QList<QList<DocumentNodePtr>> paginate(const QList<std::pair<DocumentNodePtr, std::optional<double>>> &nodes) {
  QList<QList<DocumentNodePtr>> pages;
  QList<DocumentNodePtr> current;
  int p = 1;
  for (const auto &[node, bottom] : nodes) {
    if (!bottom) continue;
    const double limit = p * kPrintPageHeight - (p == 1 ? 40 : 0);
    if (*bottom >= limit) {
      pages.append(current);
      current.clear();
      ++p;
    }
    current.append(node);
  }
  if (!current.isEmpty()) pages.append(current);
  return pages;
}

// "Hello world 你好" has 14 characters: 2 words with 10 letters, 2 blanks and 2 others, so the
// result is 2 + 2 = 4. Letters that touch a digit or an underscore form no word, so "abc1" counts
// 4. Line breaks and tabs count as characters, and a character outside the basic plane counts 2,
// since QString measures UTF-16 units.
qint64 wordCount(const QString &text) {
  static const QRegularExpression word(QStringLiteral("\\b[A-Za-z]+\\b"));
  qint64 words = 0, letters = 0;
  for (auto it = word.globalMatch(text); it.hasNext();) {
    ++words;
    letters += it.next().capturedLength();
  }
  // Removing each word once and every blank leaves this many characters.
  return words + (text.size() - letters - text.count(QLatin1Char(' ')));
}

// Nodes of another kind, and text nodes without a text, add nothing. Breaks between nodes are not
// counted, as each text is counted by itself.
qint64 documentWordCount(const MutableDocument &document) {
  qint64 total = 0;
  for (const DocumentNodePtr &node : document.nodes())
    if (const auto *text = dynamic_cast<const TextNode *>(node.get()); text && text->text())
      total += wordCount(text->text()->text());
  return total;
}

// Both times are milliseconds since the epoch, shown in the local time zone.
QString infoMessage(qint64 createTime, qint64 updateTime, qint64 words) {
  auto time = [](qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  };
  return QStringLiteral("\n创建时间：") + time(createTime) + QStringLiteral(" \n\n最近修改：") + time(updateTime) +
         QStringLiteral(" \n\n字数统计：总计 ") + QString::number(words) + QStringLiteral(" 字");
}

}  // namespace page_export

namespace {
QLabel *noteLabel(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}
}  // namespace

// Returned by reference so that a write reaches later exports; the value is read when the capture
// timer starts.
int &PageExport::captureDelayMs() {
  static int ms = 600;
  return ms;
}

// The order matters: showExportDialog takes index 1 as the page's own background and anything else
// as transparent.
const QStringList &PageExport::backgroundChoices() {
  static const QStringList choices{QStringLiteral("透明背景"), QStringLiteral("当前背景")};
  return choices;
}

// This object is a child of the page and the timer a child of this object, so both go with the
// page.
PageExport::PageExport(NotePage *page, NoteMachine *noteMachine, EditorMachine *editorMachine, ThemeHolder *theme)
    : QObject(page), page_(page), nm_(noteMachine), em_(editorMachine), theme_(theme), captureTimer_(new QTimer(this)) {
  captureTimer_->setSingleShot(true);
}

QColor PageExport::pageBackground() const { return themeOf(theme_).colorScheme.secondary; }

// ---- picture ------------------------------------------------------------------

void PageExport::showExportDialog(bool textOnly) {
  // The export begins before the checks below, so both the early return and a dismissed dialog
  // have to end it.
  em_->exports().beginPictureExport(textOnly);
  // The text picture is drawn from the live board, where a selection could show up in it.
  if (textOnly && em_->note().composer) em_->note().composer->clearSelection();
  if (!dialogs_ || !em_->note().entity) {
    em_->exports().endPictureExport();
    return;
  }
  const QString note = textOnly ? QStringLiteral("最大导出尺寸: 1200x8000；超出部分建议使用截屏拼接")
                                : QStringLiteral("最大导出尺寸: 8000x8000；超出部分建议使用截屏拼接");
  QString fileName = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Colons are not allowed in Windows file names; the result has the form yyyy-MM-dd-HH-mm-ss. The
  // time is that of the dialog's opening, not of the save.
  fileName.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  dialogs_->choose(
      QStringLiteral("请选择背景颜色"), backgroundChoices(), choice_, this,
      guard(lcPageExport, "picture dialog", [this, textOnly, fileName](std::optional<int> chosen) {
        if (!chosen) {
          em_->exports().endPictureExport();
          return;
        }
        // An index out of range leaves the earlier choice standing.
        if (*chosen >= 0 && *chosen < backgroundChoices().size()) choice_ = *chosen;
        busy_ = true;
        em_->exports().beginPictureCapture(choice_ == 1 ? pageBackground() : QColor(Qt::transparent));
        // The timer is reused, so the connection of an earlier export has to go; otherwise its
        // callback would run again with the old file name.
        captureTimer_->disconnect();
        connect(captureTimer_, &QTimer::timeout, this,
                guard(lcPageExport, "capture", [this, textOnly, fileName] { exportSimple(textOnly, fileName); }));
        // The wait goes through the event loop, so pending layout and painting can happen before
        // the capture.
        captureTimer_->start(captureDelayMs());
      }),
      {.confirmCaption = QStringLiteral("保存图片"), .content = noteLabel(note)});
}

// Starts the drawing and returns; the rest happens in callbacks. A failed drawing, a failed
// encoding and the save's answer all lead to finishPicture, which is what clears busy_.
void PageExport::exportSimple(bool textOnly, const QString &fileName) {
  // A long stroke list is still being read: the picture waits for it.
  if (const auto &drawing = em_->note().drawingController; !textOnly && drawing && drawing->isLoading()) {
    // The stored connection is what isWaitingForStrokes() reports. It is cleared before
    // exportSimple is entered again, because that call may store a new one if another load is
    // under way.
    strokesWait_ = connect(drawing.get(), &DrawingController::recordsLoaded, this,
                           guard(lcPageExport, "capture", [this, fileName] {
                             strokesWait_ = {};
                             exportSimple(false, fileName);
                           }),
                           Qt::SingleShotConnection);
    return;
  }
  if (toasts_) toasts_->info(QStringLiteral("正在导出，请稍等"));
  // The native window knows the ratio of the screen it is on; the widget's own ratio serves when
  // there is no native window yet.
  const double dpr = page_->window() && page_->window()->windowHandle()
                         ? page_->window()->windowHandle()->devicePixelRatio()
                         : page_->devicePixelRatioF();
  // Captures nothing but this and is copied into the callbacks below, which run after exportSimple
  // has returned.
  auto failed = [this] {
    if (toasts_) toasts_->error(QStringLiteral("获取图片数据失败, 请重试"));
    finishPicture();
  };
  // Drawn in slices of the event loop: the window stays live meanwhile.
  auto captured = guard(lcPageExport, "picture drawn", [this, fileName, failed](QImage image) {
    if (image.isNull()) return failed();
    page_capture::encodePng(std::move(image), this,
                            guard(lcPageExport, "picture encoded", [this, fileName, failed](QByteArray bytes) {
                              if (bytes.isEmpty()) return failed();
                              file::exportImage(
                                  bytes, fileName, this,
                                  guard(lcPageExport, "picture saved", [this](const file::Exported &result) {
                                    // A path means saved and an error text means failed; with both
                                    // empty the user cancelled or nothing was written.
                                    if (toasts_) {
                                      if (!result.path.isEmpty()) toasts_->success(QStringLiteral("保存成功"));
                                      else if (!result.error.isEmpty())
                                        toasts_->error(QStringLiteral("保存失败，") + result.error);
                                      else toasts_->warning(QStringLiteral("已取消或未保存"));
                                    }
                                    // Runs with or without a toast service, since the page has to
                                    // be restored either way.
                                    finishPicture();
                                  }));
                            }));
  });
  // The text picture takes its size from the board. The canvas picture needs both maximum sizes,
  // and a missing one counts as a failure, so the page is still restored.
  if (textOnly) page_capture::captureWidgetInSlices(page_->board(), em_->exported().bgColor, dpr, this, captured);
  else if (em_->geometry().maxWidth && em_->geometry().maxHeight)
    page_capture::captureCanvasInSlices(page_->view()->root(), QSizeF(*em_->geometry().maxWidth, *em_->geometry().maxHeight),
                                        em_->exported().bgColor, dpr, this, captured);
  else failed();
}

void PageExport::finishPicture() {
  // busy_ is cleared before the signal, so a slot that asks isBusy() gets false and can start the
  // next export.
  em_->exports().endPictureExport(pageBackground());
  busy_ = false;
  emit pictureDone();
}

// ---- file ---------------------------------------------------------------------

void PageExport::showExportFileDialog() {
  // The callback keeps its own copy of this pointer, so the file is made from the note the dialog
  // was opened for, even if the editor has moved to another by then.
  const ConstEntityPtr note = em_->note().entity;
  if (!dialogs_ || !note || !nm_) return;
  const QString fileName = note->title + QLatin1Char('-') + note->id;
  static const QStringList formats{QStringLiteral("markdown"), QStringLiteral("txt")};
  dialogs_->choose(
      QStringLiteral("请选择导出格式"), formats, 0, this,
      guard(lcPageExport, "file dialog",
            [this, note, fileName](std::optional<int> chosen) {
              // A dismissed dialog ends here. Below, index 1 gives txt and the other index md, so
              // the order of the format list must stay.
              if (!chosen || *chosen < 0) return;
              transfer::exportNoteFile(nm_->files(), fileName, *chosen == 1 ? QStringLiteral("txt") : QStringLiteral("md"),
                                       note->title, note->content.value_or(QString()), this,
                                       guard(lcPageExport, "file saved", [this](bool ok) {
                                         if (!toasts_) return;
                                         if (ok) toasts_->success(QStringLiteral("导出成功"));
                                         else toasts_->error(QStringLiteral("导出失败，请稍后重试"));
                                       }));
            }),
      {.confirmCaption = QStringLiteral("保存文件")});
}

// ---- print --------------------------------------------------------------------

void PageExport::showPrintDialog() {
  // Without an editor or a document the list stays empty, paginate returns no pages, and the print
  // page is opened all the same.
  QList<std::pair<DocumentNodePtr, std::optional<double>>> nodes;
  RichEditor *editor = page_->textEditor();
  if (editor && em_->note().documentEditor) {
    const DefaultDocumentLayout &layout = editor->documentLayout();
    // Rows not laid out yet only have estimated heights.
    layout.ensureLaidOut(0, std::numeric_limits<qreal>::max());
    for (const DocumentNodePtr &node : em_->note().documentEditor->document().nodes()) {
      std::optional<double> bottom;
      // A node the layout has no rectangle for is passed on without a bottom, and paginate then
      // leaves it out.
      if (const auto rect = layout.getRectForPosition({node->id(), node->beginningPosition()})) bottom = rect->bottom();
      nodes.append({node, bottom});
    }
  }
  // The pages are handed over before the route is pushed, so they are in place when "/pdf" opens.
  em_->exports().startPdfExport(page_export::paginate(nodes), em_->note().entity ? em_->note().entity->title : QString());
  if (router_) router_->pushNamed(QStringLiteral("/pdf"));
}

// ---- information --------------------------------------------------------------

void PageExport::showInfoDialog() {
  const ConstEntityPtr note = em_->note().entity;
  if (!dialogs_ || !note) return;
  // Without a document editor the count shows as 0. The dialog gets an empty choice list and index
  // -1, as it only informs and its answer is ignored.
  const qint64 words = em_->note().documentEditor ? page_export::documentWordCount(em_->note().documentEditor->document()) : 0;
  dialogs_->choose(QStringLiteral("详细信息"), {}, -1, this, [](std::optional<int>) {},
                   {.confirmCaption = QStringLiteral("确定"),
                    .content = noteLabel(page_export::infoMessage(note->createTime, note->updateTime, words))});
}
