// The state of the PDF export page: the face, header and page-number choices,
// the preview columns and the save and print runs. It holds no widgets: the
// page shows what it says and forwards the user's choices.
//
// Life: waiting for fonts -> rendering -> shown. A confirmed header or
// page-number dialog goes back to waiting for the 600 ms refresh tick, a face
// choice straight to rendering. One rendering at a time: a newer one drops
// the older. A rendering waits first for the stored pictures the store is
// still writing (a first start's guide pictures). Every save and print starts
// from a fresh document.
#pragma once
#include "pdf_export/pdf_pages.h"
#include "rich_editor/core/document_node.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class NoteMachine;
namespace pdf_images {
class ImageFetcher;
}

class ExportContentState : public QObject {
  Q_OBJECT
public:
  enum class Phase { waitingForFonts, rendering, shown };
  // How long the refresh timer waits between looks (tests shorten it).
  static int &refreshMs();

  explicit ExportContentState(const NoteMachine *store, QObject *parent = nullptr);
  ~ExportContentState() override;

  // After the page's first frame: the size from the editor font size, the
  // fonts, then the rendering of the groups handed over.
  void open(const QList<QList<DocumentNodePtr>> &groups, const QString &title);

  Phase phase() const { return phase_; }
  qreal textSize() const { return textSize_; }
  const QString &face() const { return face_; }
  const QString &title() const { return source_.title; }
  const PdfPageSettings &settings() const { return settings_; }
  const PdfStyleSheet &styles() const { return context_.styles; }
  // The preview: one column per group (empty until rendered).
  const QList<pdf_pages::Column> &columns() const { return columns_; }
  // Whether a rendering, save or print is under way.
  bool isBusy() const;

  // Face choice: "msyh" or "simfang"; renders again at once.
  void setFace(const QString &face);
  // Confirmed dialogs: clear the pages and render at the next refresh tick.
  void applyHeader(int position, const QString &text);
  void applyNumbers(int position, int startPage);
  // The page-number style takes effect at the next rendering.
  void setNumberStyle(const QString &style);

  void refreshPage();
  void renderPages();
  // Writes a fresh PDF off the UI thread and offers it through the save dialog.
  void saveFile();
  // Prints the kept pages through the print dialog.
  void printFile();

signals:
  void phaseChanged();
  // The preview columns were replaced.
  void pagesChanged();
  void settingsChanged();
  // A message for the user: success or error.
  void notice(bool success, const QString &text);
  // The page should close.
  void closeRequested();

private:
  void setPhase(Phase p);
  void clearPages();
  // The network pictures fetched, then the groups laid out one per turn.
  void fetchAndRender(quint64 generation, const QStringList &links);
  void renderNextGroup(quint64 generation, qsizetype group);
  void saved(const std::shared_ptr<const QString> &temp, const QString &error);

  const NoteMachine *store_;
  Phase phase_ = Phase::waitingForFonts;
  qreal textSize_ = 10;
  QString face_ = QStringLiteral("msyh");
  PdfFonts fonts_;
  PdfPageSettings settings_;
  PdfSource source_;
  PdfMappingContext context_;
  QList<pdf_pages::Column> columns_;
  QList<pdf_pages::Column> building_;
  quint64 generation_ = 0;
  bool opened_ = false;
  QTimer refresh_;
  pdf_images::ImageFetcher *fetcher_ = nullptr;
  bool writing_ = false;
  bool printing_ = false;
};
