// The undo history of a diagram layer: its entries are layer texts (UTF-8, as
// the note holds them), but only one of them is held whole (the anchor: the
// entry the layer shows, which the note holds too, so it shares that text).
// Between neighbouring entries the history keeps the records that differ (a
// moved, added, removed, linked or restyled shape is one or a few records),
// as their texts before and after; a pair of texts not in the writer's form
// is kept whole. An entry other than the anchor is made by patching the
// anchor's text through the steps between. The steps' memory is bounded
// (kBudgetBytes): the oldest entries go first. Copies share their state
// until one of them changes; a copy may be read on another thread (a job
// making an entry's text) while the original changes. Comparing two large
// texts and patching one are long: the step to a new entry may come ready
// (found where the text was made), and an entry's text made elsewhere may be
// handed in as the one held whole.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace layer_steps {

// One record that differs between two layer texts: its text before and
// after (none: absent there).
struct RecordChange {
  bool link = false;
  QByteArray id;
  std::optional<QByteArray> before, after;
  bool operator==(const RecordChange &) const = default;
};

// The records that differ between two layer texts in the writer's form
// ({"components":[...],"links":[...]} with each record starting {"id":"),
// or none when either text is not of that form (a plain id is asked for).
std::optional<std::vector<RecordChange>> diff(QByteArrayView from, QByteArrayView to);

// `text` with the changes applied forward (before -> after) or backward;
// none when a record to change or remove is not found in it.
std::optional<QByteArray> patch(QByteArrayView text, const std::vector<RecordChange> &changes, bool forward);

// The bytes a step's records hold (for the budget).
qsizetype changeBytes(const std::vector<RecordChange> &changes);

// The step from one text to another, found off the window's thread: the
// text it starts from, and the records (none: the pair is not of the form).
struct Step {
  QByteArray from;
  std::optional<std::vector<RecordChange>> records;
};
Step between(const QByteArray &from, QByteArrayView to);

}  // namespace layer_steps

class DiagramHistory {
public:
  // The memory the steps may take together; a step over it is kept alone.
  static constexpr qsizetype kBudgetBytes = qsizetype(32) << 20;

  DiagramHistory() = default;
  DiagramHistory(std::initializer_list<QByteArray> texts);
  explicit DiagramHistory(const QList<QByteArray> &texts);

  qsizetype size() const;
  bool isEmpty() const { return size() == 0; }
  // Entry i's text: the anchor's as held, another patched from it (empty
  // when a step does not fit the text it is patched into).
  QByteArray at(qsizetype i) const;
  QByteArray operator[](qsizetype i) const { return at(i); }
  QByteArray first() const { return at(0); }
  QByteArray last() const { return at(size() - 1); }
  QList<QByteArray> texts() const;
  qsizetype anchor() const;
  // The length of entry i's text, without making it.
  qsizetype textSize(qsizetype i) const;
  // Whether `step` starts from entry i as held whole (so it can be linked in
  // as it is); then it also tells whether a text differs from entry i.
  bool startsAt(qsizetype i, const layer_steps::Step &step) const;

  // Holds entry i whole from now on (the others as steps).
  void moveAnchor(qsizetype i);
  // The same, with `text` (entry i's, made elsewhere) as its text.
  void moveAnchor(qsizetype i, const QByteArray &text);
  // Adds an entry after the last (the anchor moves to it). With a step from
  // the last entry's text to `text`, it is linked in as it is when it starts
  // from that text as held (startsAt), else found again.
  void append(const QByteArray &text);
  void append(const QByteArray &text, const layer_steps::Step &step);
  // Replaces entry i (the anchor moves to it); a step as for append.
  void replace(qsizetype i, const QByteArray &text);
  void replace(qsizetype i, const QByteArray &text, const layer_steps::Step &step);
  // Drops the entries after i, and the first one.
  void truncateAfter(qsizetype i);
  void removeFirst();
  void clear();

  // Memory of the steps, the anchor's text aside.
  qsizetype stepBytes() const;

  bool isSharedWith(const DiagramHistory &o) const { return d_ == o.d_; }
  bool operator==(const QList<QByteArray> &texts) const { return this->texts() == texts; }

private:
  // Entry i to entry i + 1: records, or both texts whole.
  struct Step {
    std::optional<std::vector<layer_steps::RecordChange>> records;
    QByteArray from, to;
    qsizetype bytes() const;
  };
  struct State {
    std::vector<Step> steps;  // size() - 1 of them
    std::vector<qsizetype> sizes;  // the entries' text lengths
    QByteArray anchorText;
    qsizetype anchor = 0;
    qsizetype count = 0;
  };
  static Step stepBetween(const QByteArray &from, const QByteArray &to);
  // `found` (from entry i as held to `to`) when it starts there, else found now.
  Step stepTo(qsizetype i, const QByteArray &to, const layer_steps::Step &found) const;
  // The text one step on from `text` (forward: entry i to i + 1).
  static QByteArray across(const QByteArray &text, const Step &step, bool forward);
  State &own();
  void keepBudget();

  std::shared_ptr<State> d_;
};
