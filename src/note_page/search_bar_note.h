// SearchBarNote: the find-and-replace bar at the top of the note page's side
// column, 233 × 104: the search field across the first row (hint "搜索",
// the page's search focus node), ↑ and ↓ (previous and next match), then the
// replacement field (hint "替换"), the "替换" button and the count "共 N 处". Every change of the
// search field searches the open note (a caret move does not); Enter is Next
// and keeps the focus in the field. What it finds and replaces is the state's
// (SearchBarNoteState); a new bar starts empty.
#pragma once
#include <QWidget>
#include <memory>

class EditorMachine;
class FocusNode;
class QLabel;
class QToolButton;
class AppBarSearch;
class SearchBarNoteState;
class SmallOutlineBtn;
class TextController;

class SearchBarNote : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 233, kHeight = 104;
  static int &refocusDelayMs();  // 100: Enter → the field takes the focus back

  struct Colors {
    QColor secondary, onSecondary, surface, outline;
    bool operator==(const Colors &) const = default;
  };

  SearchBarNote(EditorMachine *editor, FocusNode *searchFocus, QWidget *parent = nullptr);
  ~SearchBarNote() override;

  void setColors(const Colors &colors);
  SearchBarNoteState &state() const { return *state_; }
  AppBarSearch *searchField() const { return search_; }
  AppBarSearch *replacementField() const { return replace_; }
  QToolButton *previousButton() const { return prev_; }
  QToolButton *nextButton() const { return next_; }
  SmallOutlineBtn *replaceButton() const { return replaceBtn_; }
  QString countText() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void submit();

  std::unique_ptr<TextController> searchText_, replacementText_;
  SearchBarNoteState *state_ = nullptr;
  AppBarSearch *search_ = nullptr;
  AppBarSearch *replace_ = nullptr;
  QToolButton *prev_ = nullptr;
  QToolButton *next_ = nullptr;
  QLabel *count_ = nullptr;
  SmallOutlineBtn *replaceBtn_ = nullptr;
  Colors colors_;
};
