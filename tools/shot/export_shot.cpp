/*
 * Answers the run's save and print dialogs without a user and reports export state as JSON. Option
 * parsing installs a replacement dialog, which later calls back with the chosen path or a cancel.
 * The replacements sit in function-local statics because the dialog services receive only raw
 * pointers to them. The remaining functions read the current state of the home page, the editor
 * machine or the PDF page, and main polls the busy ones while it waits for idle.
 */
#include "export_shot.h"

#include "base/storage.h"
#include "editor/editor_machine.h"
#include "note_page/note_area.h"
#include "note_page/note_page.h"
#include "note_page/page_export.h"
#include "pages/export_content.h"
#include "pages/export_pdf_page.h"
#include "pages/home_page.h"
#include "pages/pdf_preview_page.h"
#include "pdf_export/export_content_state.h"
#include "pdf_export/pdf_print_dialog.h"
#include "ui_kit/dialog_service.h"
#include "widgets/home_layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace exportshot {
namespace {

class AnswerSaveDialog : public file::SaveDialog {
public:
  explicit AnswerSaveDialog(std::optional<QString> answer) : answer_(std::move(answer)) {}
  // Ignores the suggested name and filters, and calls done before returning, so the caller's
  // continuation runs inside this call. An empty optional reports a cancel.
  void askSaveFileName(const QString &, const QString &, const QStringList &, const QObject *, Done done) override {
    done(answer_);
  }

private:
  std::optional<QString> answer_;
};

// Prints to a PDF file, or cancels.
class AnswerPrintDialog : public PdfPrintDialog {
public:
  explicit AnswerPrintDialog(std::optional<QString> path) : path_(std::move(path)) {}
  void askPrint(const QString &title, const QObject *, Done done) override {
    if (!path_) {
      done(nullptr);
      return;
    }
    // The writer lives on this stack frame: whoever receives it must finish painting before done
    // returns and must not keep the pointer.
    QPdfWriter writer(*path_);
    // At 72 dpi one device unit is one point, so with zero margins an A4 page is about 595 by 842
    // units.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    writer.setTitle(title);
    done(&writer);
  }

private:
  std::optional<QString> path_;
};

std::optional<QString> parsePrintTo(const QString &value) {
  static std::unique_ptr<AnswerPrintDialog> dialog;
  // Only the exact word cancels; a file of that name can still be reached as "./cancel". A
  // repeated option replaces the earlier answer.
  dialog = std::make_unique<AnswerPrintDialog>(value == QLatin1String("cancel") ? std::nullopt
                                                                                 : std::optional<QString>(value));
  pdf_print::setPrintDialog(dialog.get());
  return QString();
}

ExportContent *pdfContent(QWidget *currentPage) {
  // The cast gives null for a null widget or another kind of page, so pdfBusy() and pdfPageJson()
  // can be called whatever page is on top.
  auto *page = qobject_cast<ExportPdfPage *>(currentPage);
  return page ? page->content() : nullptr;
}

QJsonValue position(int p) { return p; }
}  // namespace

std::optional<QString> parse(const QString &key, const QString &value) {
  if (key == QLatin1String("--print-to")) return parsePrintTo(value);
  // An empty optional lets main's parse() offer the key to the next parser, while an empty string
  // marks it as consumed.
  if (key != QLatin1String("--save-to")) return std::nullopt;
  static std::unique_ptr<AnswerSaveDialog> dialog;
  dialog = std::make_unique<AnswerSaveDialog>(value == QLatin1String("cancel") ? std::nullopt
                                                                                : std::optional<QString>(value));
  file::setSaveDialog(dialog.get());
  return QString();
}

bool busy(HomePage *home) {
  NoteArea *editor = home ? home->view()->right()->editor() : nullptr;
  NotePage *page = editor ? editor->page() : nullptr;
  return page && page->exporter()->isBusy();
}

QJsonValue pdfJson(EditorMachine *em) {
  if (!em || em->exported().pdfExport.isEmpty()) return QJsonValue::Null;
  QJsonArray pages;
  for (const auto &page : em->exported().pdfExport) pages.append(int(page.size()));
  return QJsonObject{{"title", em->exported().pdfExportTitle}, {"pages", pages}};
}

bool pdfBusy(QWidget *currentPage) {
  ExportContent *content = pdfContent(currentPage);
  return content && content->state()->isBusy();
}

QJsonValue pdfPageJson(QWidget *currentPage) {
  ExportContent *content = pdfContent(currentPage);
  if (!content) return QJsonValue::Null;
  const ExportContentState *state = content->state();
  QJsonArray numbers, tools;
  for (PdfPreviewPage *page : content->previewPages()) {
    const std::optional<QString> n = page->numberText();
    // A page without a number adds null rather than being skipped, so entry i belongs to preview
    // page i: none, "1", "2" gives [null, "1", "2"].
    numbers.append(n ? QJsonValue(*n) : QJsonValue());
  }
  for (const QString &tip : content->toolTips()) tools.append(tip);
  return QJsonObject{{"state", content->shownState()},
                     {"pages", int(content->previewPages().size())},
                     {"face", state->face()},
                     {"header", QJsonObject{{"position", position(state->settings().headerPosition)},
                                            {"text", state->settings().header}}},
                     {"numbers", numbers},
                     {"tools", tools}};
}

}  // namespace exportshot
