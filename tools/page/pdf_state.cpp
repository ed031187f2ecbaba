/*
 * Waits for a note's background PDF to become usable and describes it as JSON. Both functions take
 * the loading state from the page's PdfBackground and the rendered pages from what the editor
 * machine exports, and both treat an empty bgFilePath as no PDF at all.
 */
#include "pdf_state.h"

#include "editor/editor_machine.h"
#include "editor/pdf_background.h"
#include "editor/pdf_pages.h"
#include "note_page/note_page.h"
#include "note_page/page_view.h"
#include "page_actions.h"

namespace pdf_state {

void wait(NotePage &page, int ms) {
  PdfBackground *pdf = page.pdfBackground();
  EditorMachine *em = page.editorMachine();
  if (!pdf || !em->note().entity || em->note().entity->bgFilePath.isEmpty()) return;
  page_actions::waitFor(
      [&] {
        switch (pdf->state()) {
        case PdfBackground::State::missing:
        case PdfBackground::State::failed: return true;
        case PdfBackground::State::open:
          // An open document is not enough: the poll goes on until page 1 has an image.
          if (!em->exported().pdfImages || em->exported().pdfImages->image(1).isNull()) return false;
          // repaint() paints at once where update() would only queue it, so the wait does not end
          // with the paint still pending.
          page.view()->viewport()->repaint();
          return true;
        default: return false;
        }
      },
      ms);
}

OJson json(const NotePage *page) {
  if (!page || !page->pdfBackground()) return nullptr;
  const EditorMachine *em = page->editorMachine();
  if (!em->note().entity || em->note().entity->bgFilePath.isEmpty()) return nullptr;
  const PdfBackground &pdf = *page->pdfBackground();
  OJson out = OJson::object();
  // Before the first step the loading counts as waiting.
  const PdfBackground::State state =
      pdf.state() == PdfBackground::State::none ? PdfBackground::State::waiting : pdf.state();
  out["state"] = PdfBackground::stateName(state).toStdString();
  out["pageHeight"] = em->exported().pdfPageHeight;
  const PdfPages *pages = em->exported().pdfImages.get();
  out["pages"] = pages ? pages->pageCount() : 0;
  OJson rendered = OJson::array();
  // pdfImages may still be unset; the page count is then 0 and this list stays empty.
  if (pages)
    for (int n : pages->rendered()) rendered.push_back(n);
  out["rendered"] = rendered;
  if (const auto ms = pdf.firstPageMs()) out["firstPageMs"] = *ms;
  else out["firstPageMs"] = nullptr;
  return out;
}

}  // namespace pdf_state
