// What korvane-page reports of the note's background PDF.
#pragma once
#include "base/json_util.h"

class EditorMachine;
class NotePage;

namespace pdf_state {
// Runs the event loop (at most ms) until the PDF is open with page 1 rendered
// and painted, or is missing or cannot be opened; at once without a PDF.
void wait(NotePage &page, int ms);
// null without a background PDF, else {"state" ("waiting", "missing", "open",
// "failed"), "pageHeight", "pages", "rendered" (page numbers holding an image
// now), "firstPageMs" (page shown to page 1 painted; null when not painted)}.
OJson json(const NotePage *page);
}  // namespace pdf_state
