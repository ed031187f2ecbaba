// NoteExport: the exports of the open note as the page controller keeps them.
// A picture export goes through its steps here (asked, its dialog open, the
// capture with the canvas spread over the whole area, the end back to the
// layer it left); the background PDF's pages and page height, and the pages
// a PDF export hands to the PDF page, are held here too. EditorMachine owns
// one (exports()); the views read its state, whose changes show through the
// controller's geometry and layers.
#pragma once
#include "editor/editor_layer.h"
#include "rich_editor/core/document.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class EditorMachine;
class PdfPages;

// What an export reads (no signal: the page's export reads it).
struct ExportState {
  // A picture export was asked for and its dialog is not open yet: no
  // layer tip shows. Its area is the text alone until the export ends.
  bool pictureAsked = false, pictureTextOnly = false;
  std::optional<QColor> bgColor;
  double pdfPageHeight = 0;
  // The opened background PDF's pages; none until it is open.
  std::shared_ptr<PdfPages> pdfImages;
  QList<QList<DocumentNodePtr>> pdfExport;
  QString pdfExportTitle;
};

class NoteExport {
public:
  explicit NoteExport(EditorMachine &em) : em_(em) {}
  NoteExport(const NoteExport &) = delete;
  NoteExport &operator=(const NoteExport &) = delete;

  const ExportState &state() const { return s_; }
  // The note closed: no colour, ask, PDF pages or export pages are left.
  void reset();

  // The area a picture must cover: the board, and for "ALL" also the diagram
  // components, free link points and strokes; at least 900 x the page height.
  QSizeF getTrueSquare() const;
  // A picture export of the text alone or of every layer was asked for: no
  // layer tip shows until its dialog opens. Not notified.
  void askPictureExport(bool textOnly);
  // Its dialog opens: tips may show again; the area is the text alone
  // (textOnly) until the export ends. Not notified.
  void beginPictureExport(bool textOnly);
  // The background was chosen and the capture begins: the canvas takes that
  // colour, and the canvas and the render window span the area from the
  // origin, each side at most 8000; notifies.
  void beginPictureCapture(const QColor &background);
  // The layer on top before an export switched to another: the end of a
  // picture export comes back to it. Not notified.
  void comeBackAfterExport(EditorLayer layer);
  // The picture export ended (saved, failed or its dialog closed): back to
  // the layer of comeBackAfterExport, the normal canvas, nothing asked; the
  // canvas colour becomes `background` when given. Then refresh.
  void endPictureExport(const std::optional<QColor> &background = std::nullopt);
  // The theme's page colour: an export's canvas colour while none is set.
  void usePageBackground(const QColor &color);
  // A PDF export of the text layer starts: its pages and the note's title,
  // which the PDF page reads (a copy).
  void startPdfExport(const QList<QList<DocumentNodePtr>> &pages, const QString &title);

  // The background PDF's page height (0: none): the page tiles take it; the
  // canvas is measured again. Not notified.
  void setPdfPageHeight(double height);
  void setPdfImages(std::shared_ptr<PdfPages> pages) { s_.pdfImages = std::move(pages); }

private:
  friend struct EditorMachineTesting;
  EditorMachine &em_;
  ExportState s_;
};
