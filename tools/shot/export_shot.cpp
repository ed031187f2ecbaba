#include "export_shot.h"

#include "base/storage.h"
#include "editor/editor_machine.h"
#include "note_page/d_editor.h"
#include "note_page/note_page.h"
#include "note_page/page_export.h"
#include "pages/home_page.h"
#include "ui_kit/dialog_service.h"
#include "widgets/home_layout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>

namespace exportshot {
namespace {

class AnswerSaveDialog : public file::SaveDialog {
public:
  explicit AnswerSaveDialog(std::optional<QString> answer) : answer_(std::move(answer)) {}
  void askSaveFileName(const QString &, const QString &, const QStringList &, const QObject *, Done done) override {
    done(answer_);
  }

private:
  std::optional<QString> answer_;
};

}  // namespace

std::optional<QString> parse(const QString &key, const QString &value) {
  if (key != QLatin1String("--save-to")) return std::nullopt;
  static std::unique_ptr<AnswerSaveDialog> dialog;
  dialog = std::make_unique<AnswerSaveDialog>(value == QLatin1String("cancel") ? std::nullopt
                                                                                : std::optional<QString>(value));
  file::setSaveDialog(dialog.get());
  return QString();
}

bool busy(HomePage *home) {
  DEditor *editor = home ? home->view()->right()->editor() : nullptr;
  NotePage *page = editor ? editor->page() : nullptr;
  return page && page->exporter()->isBusy();
}

QJsonValue pdfJson(EditorMachine *em) {
  if (!em || em->pdfExport().isEmpty()) return QJsonValue::Null;
  QJsonArray pages;
  for (const auto &page : em->pdfExport()) pages.append(int(page.size()));
  return QJsonObject{{"title", em->pdfExportTitle()}, {"pages", pages}};
}

}  // namespace exportshot
