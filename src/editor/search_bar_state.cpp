/*
 * Finds a query in the open note, steps through the matches and replaces the current one.
 * searchOnchange() fills matches_ and puts current_ back to 0; selectAt() turns a match into an
 * editor selection and scrolls to it; replaceSearch() works on that selection and then schedules a
 * new search. Matches are plain node ids with offsets that do not follow edits, so they are
 * checked against the document before they are selected or replaced.
 */
#include "editor/search_bar_state.h"

#include "base/guarded.h"
#include "editor/editor_log.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "editor/text_panel_state.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"

#include <QTimer>

namespace find_in_note {

namespace {
// The cast gives null both for a node of another kind and for a null lookup result.
const TextNode *textNode(const MutableDocument &document, const QString &id) {
  return dynamic_cast<const TextNode *>(document.getNodeById(id).get());
}
bool isBlank(const QString &query) {
  for (const QChar c : query)
    if (!c.isSpace()) return false;
  return true;
}
}  // namespace

QList<Match> search(const MutableDocument &document, const QString &query) {
  QList<Match> out;
  // Without the blank test, a query of spaces would match nearly every gap between words.
  if (query.isEmpty() || isBlank(query)) return out;
  const qsizetype n = query.size();
  for (const DocumentNodePtr &node : document.nodes()) {
    const auto *text = dynamic_cast<const TextNode *>(node.get());
    if (!text) continue;
    const QString &s = text->text()->text();
    if (s.size() < n) continue;
    // The search resumes after the end of each match, so matches never overlap: "aa" in "aaaa"
    // gives 0-2 and 2-4, and in "aaa" only 0-2.
    for (qsizetype at = s.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = s.indexOf(query, at + n, Qt::CaseInsensitive))
      out.append({node->id(), int(at), int(at + n)});
  }
  return out;
}

// Compares only the text now under the range. For "cat" at 4-7 in "the cat", a letter typed at the
// start of the node puts " ca" there and the match fails, while text added after it changes
// nothing.
bool stillMatches(const MutableDocument &document, const Match &match, const QString &query) {
  const TextNode *text = textNode(document, match.id);
  if (!text || query.isEmpty() || match.start < 0 || match.end - match.start != query.size()) return false;
  const QString &s = text->text()->text();
  if (match.end > s.size()) return false;
  return QStringView(s).mid(match.start, match.end - match.start).compare(query, Qt::CaseInsensitive) == 0;
}

}  // namespace find_in_note

using find_in_note::Match;

SearchBarNoteState::Delays &SearchBarNoteState::delays() {
  static Delays d;
  return d;
}

namespace {
// The attributions every character of the match carries.
AttributionSet sharedStyles(const MutableDocument &document, const Match &m) {
  const auto *node = dynamic_cast<const TextNode *>(document.getNodeById(m.id).get());
  if (!node || m.end <= m.start) return {};
  AttributionSet shared = node->text()->getAllAttributionsAt(m.start);
  for (int o = m.start + 1; o < m.end; ++o) {
    const AttributionSet here = node->text()->getAllAttributionsAt(o);
    // Loops over a copy because remove() changes the set. If the first character is bold and
    // italic and the second only bold, bold is left.
    for (const Attribution &a : AttributionSet(shared))
      if (!here.contains(a)) shared.remove(a);
  }
  return shared;
}
}  // namespace

SearchBarNoteState::SearchBarNoteState(EditorMachine *editor, QObject *parent) : QObject(parent), em_(editor) {}

QString SearchBarNoteState::countText() const {
  return QStringLiteral("共 %1 处").arg(matches_.size());
}

void SearchBarNoteState::searchOnchange(const QString &text, bool isNeedUpdate) {
  // Lets research() run the same query again after the document changed, while an unchanged text
  // from the field costs nothing.
  if (!isNeedUpdate && text == query_) return;
  query_ = text;
  if (text.isEmpty()) {
    matches_.clear();
    current_ = 0;
    emit matchesChanged();
    return;
  }
  const std::shared_ptr<DocumentEditor> editor = em_ ? em_->note().documentEditor : nullptr;
  matches_ = editor ? find_in_note::search(editor->document(), text) : QList<Match>{};
  current_ = 0;
  emit matchesChanged();
  // Passing false stops a cycle: a stale match would otherwise call research(), which comes back
  // here.
  selectAt(0, false);
}

void SearchBarNoteState::research() { searchOnchange(query_, true); }

void SearchBarNoteState::selectSearch(int index) { selectAt(index, true); }

void SearchBarNoteState::selectAt(int index, bool mayResearch) {
  if (matches_.isEmpty() || !em_ || index < 0 || index >= matches_.size()) return;
  const std::shared_ptr<EditContext> context = em_->note().editContext;
  if (!context) return;
  const Match m = matches_[index];
  // After a new search the index asked for no longer applies; current_ is 0 and the first match,
  // if there is one, has been selected instead.
  if (!find_in_note::stillMatches(context->editor().document(), m, query_)) {
    // The note changed since the search: never select a range that no longer fits.
    if (mayResearch) research();
    return;
  }
  context->operations().addSelection(m.id, m.start, m.end);
  // The bars of an earlier selection would stand over the match.
  if (TextPanelState *panels = em_->page() ? em_->page()->panelState() : nullptr) {
    if (panels->isShowSelect()) panels->hideSelect();
    if (panels->isShowLink()) panels->hideLink();
  }
  DocumentLayout *layout = context->documentLayout();
  const std::optional<DocumentSelection> selection = context->composer().selection();
  const std::optional<QRectF> rect = layout && selection ? layout->getRectForPosition(selection->base) : std::nullopt;
  // Without a layout, a selection or a rectangle the match stays selected and the view does not
  // move.
  if (!rect) return;
  // A match closer to the top than kScrollAbove would give a negative position, so it is held at
  // 0.
  const double y = std::max(0.0, rect->top() - kScrollAbove);
  if (y != em_->geometry().position) em_->setPositionY(y, true);
}

void SearchBarNoteState::next() {
  const int n = int(matches_.size());
  if (n == 0) return;
  // Wraps at the end: with three matches the index goes 0, 1, 2, 0. It is announced before
  // selecting, since selectSearch() may search again and announce a reset index of its own.
  current_ = current_ < n - 1 ? current_ + 1 : 0;
  emit matchesChanged();
  selectSearch(current_);
}

void SearchBarNoteState::previous() {
  const int n = int(matches_.size());
  if (n == 0) return;
  // Wraps the other way: from 0 of three matches to 2.
  current_ = current_ < 1 ? n - 1 : current_ - 1;
  emit matchesChanged();
  selectSearch(current_);
}

void SearchBarNoteState::replaceSearch() {
  const std::shared_ptr<EditContext> context = em_ ? em_->note().editContext : nullptr;
  if (context && current_ >= 0 && current_ < matches_.size()) {
    const Match m = matches_[current_];
    const std::optional<DocumentSelection> s = context->composer().selection();
    auto at = [&m](const DocumentPosition &p, int offset) {
      return p.nodeId == m.id && p.nodePosition.isText() && p.nodePosition.offset() == offset;
    };
    // Replaces only when the selection is exactly the current match, from start to end; a backward
    // or moved selection does not count. In that case only the new search below runs, which
    // selects the first match, so a further call can replace it.
    const bool selected = s && at(s->base, m.start) && at(s->extent, m.end);
    if (selected && find_in_note::stillMatches(context->editor().document(), m, query_)) {
      // The new text takes the styles the whole match had.
      const AttributionSet styles = sharedStyles(context->editor().document(), m);
      // The shared styles are read before this, because the characters carrying them are gone
      // afterwards.
      context->operations().deleteSelection();
      // An empty replacement just deletes the match.
      if (!replacement_.isEmpty()) {
        ComposerPreferences &preferences = context->composer().composerPreferences();
        // The composer's styles are borrowed for the insertion and put back, so what the user
        // types next keeps its own style.
        const AttributionSet before = preferences.styles();
        preferences.clearStyles();
        preferences.addStyles(styles);
        context->operations().insertPlainText(replacement_);
        preferences.clearStyles();
        preferences.addStyles(before);
      }
    }
  }
  // Scheduled whether or not anything was replaced. It uses the query_ of the moment it fires, so
  // a query typed during the delay is the one searched.
  QTimer::singleShot(delays().research, this, [this] { guarded(lcEditor, "search again", [this] { research(); }); });
}
