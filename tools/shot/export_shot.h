// korvane-shot's export steps: --save-to answers every save dialog of the run
// (a path, or "cancel"), --print-to every print dialog (prints to a PDF file at
// the path, or cancels); the idle wait covers the page's picture export and the
// PDF page's loading, rendering, saving and printing; the dump's "pdfExport"
// tells what the print request handed over and "pdf" what the PDF page shows.
#pragma once
#include <QJsonValue>
#include <QString>
#include <optional>

class EditorMachine;
class HomePage;
class QWidget;

namespace exportshot {

// Parses one option; none when the key is not ours, else an error text or "".
// --save-to and --print-to take effect at once for the whole run.
std::optional<QString> parse(const QString &key, const QString &value);
// Whether the open note's page is in the middle of a picture export.
bool busy(HomePage *home);
// {"title", "pages": [node count per page]}, or null when nothing was handed over.
QJsonValue pdfJson(EditorMachine *em);
// Whether the PDF page on top is loading, rendering, saving or printing.
bool pdfBusy(QWidget *currentPage);
// {state, pages, face, header {position, text}, numbers, tools} of the PDF page
// on top, or null.
QJsonValue pdfPageJson(QWidget *currentPage);

}  // namespace exportshot
