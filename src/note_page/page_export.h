// PageExport: the note page's answers to the top bar's picture, file, print
// and information commands (NotePage runs them after its next frame). The
// picture dialog prepares the export area and, 600 ms after its submit,
// captures the page (page_capture.h) and offers the PNG through the save
// dialog; afterwards the page returns to the layer it came from, its
// background and its normal canvas. The file dialog saves the note as
// markdown or text; the print request splits the text layer into pages and
// opens "/pdf"; the information dialog shows the times and the word count.
// Dialogs answer through callbacks tied to this object (no nested loops).
#pragma once
#include "rich_editor/core/document.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>

class DialogService;
class EditorMachine;
class NoteMachine;
class NotePage;
class QTimer;
class Router;
class ThemeHolder;
class ToastService;

namespace page_export {

// The page height of printing; page 1 is 40 shorter.
inline constexpr double kPrintPageHeight = 1171.4285714285716;
// Nodes in document order with the bottom of their first line's rectangle
// (none: the node is left out) into pages.
QList<QList<DocumentNodePtr>> paginate(const QList<std::pair<DocumentNodePtr, std::optional<double>>> &nodes);
// Words of ASCII letters count 1 each; every other character but the blank counts 1.
qint64 wordCount(const QString &text);
// The word count of the text nodes of a document.
qint64 documentWordCount(const MutableDocument &document);
// The information dialog's message.
QString infoMessage(qint64 createTime, qint64 updateTime, qint64 words);

}  // namespace page_export

class PageExport : public QObject {
  Q_OBJECT
public:
  // 600; tests shorten it.
  static int &captureDelayMs();
  static const QStringList &backgroundChoices();

  PageExport(NotePage *page, NoteMachine *noteMachine, EditorMachine *editorMachine, ThemeHolder *theme);

  void setDialogs(DialogService *dialogs) { dialogs_ = dialogs; }
  void setToasts(ToastService *toasts) { toasts_ = toasts; }
  void setRouter(Router *router) { router_ = router; }

  // The picture dialog (of the text alone or of the whole canvas), the
  // export-file dialog, the print flow, the information dialog.
  void showExportDialog(bool textOnly);
  void showExportFileDialog();
  void showPrintDialog();
  void showInfoDialog();
  // The background choice of the picture dialog, kept while the page lives.
  int backgroundChoice() const { return choice_; }
  // Whether a picture export is between its submit and its end.
  bool isBusy() const { return busy_; }
  // The picture waits for a long stroke list still being read.
  bool isWaitingForStrokes() const { return bool(strokesWait_); }

signals:
  // A picture export ended (saved, cancelled or failed) and the page is restored.
  void pictureDone();

private:
  void exportSimple(bool textOnly, const QString &fileName);
  void finishPicture();
  QColor pageBackground() const;

  NotePage *page_;
  NoteMachine *nm_;
  EditorMachine *em_;
  QPointer<ThemeHolder> theme_;
  DialogService *dialogs_ = nullptr;
  ToastService *toasts_ = nullptr;
  Router *router_ = nullptr;
  QTimer *captureTimer_;
  int choice_ = 1;
  bool busy_ = false;
  QMetaObject::Connection strokesWait_;
};
