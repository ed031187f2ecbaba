// SearchBarNoteState: what the find-and-replace bar of the note page knows
// and does, without its widgets. It finds a query in the open note's text
// layer (paragraphs and list items only, never the title), counts the matches,
// selects one after the other and scrolls each into view, and replaces the
// selected match.
//
// Matches are compared ignoring case in each node's own text, left to right
// and never overlapping, so a recorded range is always a range of that text.
// A recorded match is selected only while it still reads as the query in its
// node; otherwise the document is searched again first. Replacing acts only on
// the match the bar selected, and only while the note's selection is exactly
// that match: anything else replaces nothing and the document is searched
// again. A query of spaces only finds nothing. The state lives as long as the
// bar: a new bar starts empty. Qt Core/Gui only.
#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class EditorMachine;
class MutableDocument;

namespace find_in_note {

struct Match {
  QString id;  // the node
  int start = 0;
  int end = 0;  // exclusive: start + the query's length
  bool operator==(const Match &) const = default;
};

// Every match of `query` in the document's text nodes, in document order.
QList<Match> search(const MutableDocument &document, const QString &query);
// Whether `match` still reads as `query` (ignoring case) inside its text node.
bool stillMatches(const MutableDocument &document, const Match &match, const QString &query);

}  // namespace find_in_note

class SearchBarNoteState : public QObject {
  Q_OBJECT
public:
  struct Delays {
    int research = 100;  // a replacement → the next search
  };
  static Delays &delays();
  // How far above a selected match the page scrolls to.
  static constexpr double kScrollAbove = 300;

  explicit SearchBarNoteState(EditorMachine *editor, QObject *parent = nullptr);

  // The search field's change: a text equal to the last query does nothing
  // unless `isNeedUpdate` (a caret move in the field does not search again).
  void searchOnchange(const QString &text, bool isNeedUpdate = false);
  // Selects the match at `index` and scrolls to it; a stale match searches again.
  void selectSearch(int index);
  void next();
  void previous();
  // Replaces the selected match when it is still the note's selection; in
  // every case the document is searched again `delays().research` ms later.
  void replaceSearch();
  void setReplacement(const QString &text) { replacement_ = text; }

  const QString &query() const { return query_; }
  const QString &replacement() const { return replacement_; }
  int currentIndex() const { return current_; }
  const QList<find_in_note::Match> &matches() const { return matches_; }
  // "共 N 处".
  QString countText() const;

signals:
  // The match list or the current index changed.
  void matchesChanged();

private:
  // Searches the stored query again and selects the first match.
  void research();
  void selectAt(int index, bool mayResearch);

  QPointer<EditorMachine> em_;
  QString query_;
  QString replacement_;
  int current_ = 0;
  QList<find_in_note::Match> matches_;
};
