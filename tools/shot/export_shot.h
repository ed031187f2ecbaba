// korvane-shot's export steps: --save-to answers every save dialog of the run
// (a path, or "cancel"); the idle wait covers the page's picture export, and the
// dump's "pdfExport" tells what the print request handed over.
#pragma once
#include <QJsonValue>
#include <QString>
#include <optional>

class EditorMachine;
class HomePage;

namespace exportshot {

// Parses one option; none when the key is not ours, else an error text or "".
// --save-to takes effect at once for the whole run.
std::optional<QString> parse(const QString &key, const QString &value);
// Whether the open note's page is in the middle of a picture export.
bool busy(HomePage *home);
// {"title", "pages": [node count per page]}, or null when nothing was handed over.
QJsonValue pdfJson(EditorMachine *em);

}  // namespace exportshot
