/*
 * Finds which records differ between two layer texts, applies such differences in either
 * direction, and builds an undo history on these two operations. Texts are searched as bytes for
 * fixed marks, not parsed; when a pair cannot be compared that way, the history keeps both texts.
 * Entries are reached by walking the steps from the one text held whole. Changes to the history
 * first bring that anchor to the entry their step starts from, or to one that stays.
 */
#include "diagram_editor/canvas_context/diagram_history.h"

#include "diagram_editor/canvas_context/diagram_data.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <map>

namespace layer_steps {

namespace {
constexpr QByteArrayView kHead = "{\"components\":[";
constexpr QByteArrayView kMark = "{\"id\":\"";
constexpr QByteArrayView kLinksSep = "],\"links\":[";
constexpr QByteArrayView kTail = "]}";

// The smallest text that passes is the empty layer: 15 + 11 + 2 = 28 bytes. The separator is
// counted but not looked for here.
bool shaped(QByteArrayView t) {
  return t.size() >= kHead.size() + kLinksSep.size() + kTail.size() && t.startsWith(kHead) && t.endsWith(kTail);
}

// The length of the common start of a and b.
qsizetype commonPrefix(QByteArrayView a, QByteArrayView b) {
  const qsizetype n = std::min(a.size(), b.size());
  constexpr qsizetype kChunk = 4096;
  qsizetype i = 0;
  while (i + kChunk <= n && std::memcmp(a.data() + i, b.data() + i, kChunk) == 0) i += kChunk;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The length of the common end of a and b, at most `limit`.
qsizetype commonSuffix(QByteArrayView a, QByteArrayView b, qsizetype limit) {
  constexpr qsizetype kChunk = 4096;
  // The limit must not exceed either text's length, as the pointers step back from both ends with
  // no other check.
  qsizetype s = 0;
  const char *ea = a.data() + a.size(), *eb = b.data() + b.size();
  while (s + kChunk <= limit && std::memcmp(ea - s - kChunk, eb - s - kChunk, kChunk) == 0)
    s += kChunk;
  while (s < limit && ea[-s - 1] == eb[-s - 1]) ++s;
  return s;
}

struct Record {
  bool link = false;
  QByteArrayView id;
  QByteArrayView text;
};

// The record starting at `at` (a mark) and ending at `end` (exclusive), or
// none when it is not one of ours (an id with an escape, an unknown first key).
std::optional<Record> recordAt(QByteArrayView t, qsizetype at, qsizetype end) {
  const qsizetype idStart = at + kMark.size();
  const qsizetype idEnd = t.indexOf('"', idStart);
  if (idEnd < 0 || idEnd >= end) return std::nullopt;
  const QByteArrayView id = t.sliced(idStart, idEnd - idStart);
  // Ids are compared as raw bytes and not unescaped here.
  if (id.contains('\\')) return std::nullopt;
  const QByteArrayView rest = t.sliced(idEnd + 1, end - idEnd - 1);
  Record r;
  if (rest.startsWith(",\"position\":")) r.link = false;
  else if (rest.startsWith(",\"source_component_id\":")) r.link = true;
  else return std::nullopt;
  r.id = id;
  r.text = t.sliced(at, end - at);
  return r;
}

// The records of a stretch of whole records and separators.
bool recordsIn(QByteArrayView t, qsizetype start, qsizetype end, std::vector<Record> &out) {
  qsizetype pos = start;
  while (pos < end) {
    // Separators are stepped over on their own, so a stretch may begin or end with one and may run
    // from the components into the links.
    const QByteArrayView here = t.sliced(pos, end - pos);
    if (here.startsWith(kLinksSep)) {
      pos += kLinksSep.size();
      continue;
    }
    if (here.front() == ',') {
      ++pos;
      continue;
    }
    if (!here.startsWith(kMark)) return false;
    // Quotes inside a JSON string are escaped, so a shape's text that spells the mark is not taken
    // for a record.
    qsizetype next = t.indexOf(kMark, pos + kMark.size());
    if (next < 0 || next > end) next = end;
    // The record ends before its separator.
    qsizetype recEnd = next;
    // A separator has to stand before the next mark; only the last record of the stretch may end
    // without one. A mark nested as the value of a key therefore fails the whole stretch.
    const QByteArrayView seg = t.sliced(pos, next - pos);
    if (seg.endsWith(kLinksSep)) recEnd -= kLinksSep.size();
    else if (seg.endsWith(',')) recEnd -= 1;  // a record ends with '}': this is a separator
    else if (next != end) return false;
    const auto r = recordAt(t, pos, recEnd);
    if (!r) return false;
    out.push_back(*r);
    pos = recEnd;
  }
  return true;
}

// The kind is part of the key, so a component and a link with the same id stay two records.
struct Key {
  bool link;
  QByteArrayView id;
  bool operator==(const Key &o) const { return link == o.link && id == o.id; }
};
size_t qHash(const Key &k, size_t seed = 0) { return ::qHash(k.id, seed) ^ size_t(k.link); }

}  // namespace

std::optional<std::vector<RecordChange>> diff(QByteArrayView a, QByteArrayView b) {
  if (!shaped(a) || !shaped(b)) return std::nullopt;
  std::vector<RecordChange> out;
  const qsizetype p = commonPrefix(a, b);
  // Equal texts give an empty list, which is a result; nullopt means the pair could not be
  // compared this way.
  if (p == a.size() && p == b.size()) return out;
  // The limit keeps the common end out of the common start. With records "1", "3" in a and "1",
  // "2", "3" in b, the start runs up to the id of "3" in a, so "3" is compared with "2" and "3",
  // and only "2" comes out, as added.
  const qsizetype s = commonSuffix(a, b, std::min(a.size(), b.size()) - p);
  // From the record the first difference lies in ...
  qsizetype start = p >= kMark.size() ? a.lastIndexOf(kMark, p) : -1;
  if (start < kHead.size()) start = kHead.size();
  // ... to the first record that starts in the common end.
  const qsizetype tailA = a.size() - s;
  qsizetype endA = a.indexOf(kMark, tailA);
  if (endA < 0) endA = a.size() - kTail.size();
  if (endA < tailA || endA < start) return std::nullopt;
  // From endA on both texts are the same, so endB lies equally far from its own end. Going from
  // the empty layer (28 bytes) to a text of 328, endA is 26 and endB 326.
  const qsizetype endB = endA + (b.size() - a.size());
  if (endB < start) return std::nullopt;
  std::vector<Record> was, is;
  if (!recordsIn(a, start, endA, was) || !recordsIn(b, start, endB, is)) return std::nullopt;
  QHash<Key, qsizetype> byKey;
  byKey.reserve(qsizetype(was.size()));
  for (std::size_t i = 0; i < was.size(); ++i) byKey.insert(Key{was[i].link, was[i].id}, qsizetype(i));
  std::vector<bool> seen(was.size(), false);
  // Added and changed records come in b's order, removed ones after them in a's. Records with
  // equal text were only caught in the stretch and are left out.
  for (const Record &r : is) {
    const auto it = byKey.constFind(Key{r.link, r.id});
    if (it == byKey.cend()) {
      out.push_back({r.link, r.id.toByteArray(), std::nullopt, r.text.toByteArray()});
      continue;
    }
    seen[std::size_t(*it)] = true;
    const Record &old = was[std::size_t(*it)];
    if (old.text != r.text) out.push_back({r.link, r.id.toByteArray(), old.text.toByteArray(), r.text.toByteArray()});
  }
  for (std::size_t i = 0; i < was.size(); ++i)
    if (!seen[i]) out.push_back({was[i].link, was[i].id.toByteArray(), was[i].text.toByteArray(), std::nullopt});
  return out;
}

namespace {
// One array of a layer text: [lo, hi) between its brackets.
struct Array {
  qsizetype lo, hi;
};

// The first record at or after `from` in the array: its start, or hi.
qsizetype nextRecord(QByteArrayView t, const Array &a, qsizetype from) {
  if (from >= a.hi) return a.hi;
  const qsizetype m = t.indexOf(kMark, from);
  return m < 0 || m >= a.hi ? a.hi : m;
}

// The end of the record starting at m (before its separator).
qsizetype recordEnd(QByteArrayView t, const Array &a, qsizetype m) {
  const qsizetype next = nextRecord(t, a, m + kMark.size());
  // A single comma lies between two records; the last record runs up to the bracket.
  return next == a.hi ? a.hi : next - 1;
}

QByteArrayView idAt(QByteArrayView t, qsizetype m) {
  const qsizetype s = m + kMark.size();
  const qsizetype e = t.indexOf('"', s);
  return e < 0 ? QByteArrayView() : t.sliced(s, e - s);
}

// Where the record of `id` starts (found), or the start of the first record
// after it (hi at the end), by bisecting the sorted array; a record the
// bisection misses (an unsorted text) is looked for from the start.
std::pair<qsizetype, bool> find(QByteArrayView t, const Array &a, QByteArrayView id) {
  qsizetype lo = a.lo, hi = a.hi;
  while (lo < hi) {
    // Halves byte offsets, not record numbers, so mid is moved on to the next record start. With
    // "1", "3" and "5" starting at 15, 115 and 215, a search for "4" sets hi to 215, then lo to
    // 116, finds no start between them and gives 215, not found.
    const qsizetype mid = lo + (hi - lo) / 2;
    qsizetype m = nextRecord(t, a, mid);
    if (m >= hi) m = nextRecord(t, a, lo);  // no record starts in the upper half
    if (m >= hi) break;
    const QByteArrayView at = idAt(t, m);
    if (at == id) return {m, true};
    if (diagram_text::idLess(at, id)) lo = m + 1;
    else hi = m;
  }
  const qsizetype insert = nextRecord(t, a, lo);
  if (insert < a.hi && idAt(t, insert) == id) return {insert, true};
  // An unsorted text: the mark of the id anywhere in the array.
  const QByteArray mark = kMark.toByteArray() + id.toByteArray() + '"';
  // The mark includes the closing quote, so a search for "11" passes over "111111". An id that is
  // absent costs this scan too.
  for (qsizetype m = t.indexOf(mark, a.lo); m >= 0 && m < a.hi; m = t.indexOf(mark, m + 1))
    if (idAt(t, m) == id) return {m, true};
  return {insert, false};
}

// The new text of the array's part that the changes touch, and where it lies.
struct Splice {
  qsizetype from = 0, to = 0;
  QByteArray text;
};

std::optional<Splice> spliceArray(QByteArrayView t, const Array &a, std::vector<const RecordChange *> changes,
                                  bool forward) {
  if (changes.empty()) return Splice{a.lo, a.lo, QByteArray()};
  qsizetype from = a.hi, to = a.lo;
  // Widens the span over each change. For a record not there yet it takes in the one that follows
  // its place, so the join below can set the comma between them.
  for (const RecordChange *c : changes) {
    const std::optional<QByteArray> &old = forward ? c->before : c->after;
    auto [m, found] = find(t, a, c->id);
    // A change with an old text needs its record here. Only the id is matched, so the caller must
    // pass the text the step belongs to.
    if (old && !found) return std::nullopt;
    if (!found && m == a.hi) {
      // After the last record: the span takes the last one in.
      qsizetype last = a.lo, k = nextRecord(t, a, a.lo);
      while (k < a.hi) {
        last = k;
        k = nextRecord(t, a, k + kMark.size());
      }
      m = last;
    }
    from = std::min(from, m);
    // In an empty array there is no record to take in, so the span stays empty at m.
    to = std::max(to, m == a.hi || nextRecord(t, a, m) != m ? m : recordEnd(t, a, m));
  }
  if (from > to) from = to;
  // The records of the span, with the changes put in, in id order.
  std::map<QByteArray, QByteArray, bool (*)(QByteArrayView, QByteArrayView)> records(diagram_text::idLess);
  for (qsizetype m = nextRecord(t, a, from); m < to; m = nextRecord(t, a, recordEnd(t, a, m)))
    records.emplace(idAt(t, m).toByteArray(), t.sliced(m, recordEnd(t, a, m) - m).toByteArray());
  for (const RecordChange *c : changes) {
    const std::optional<QByteArray> &now = forward ? c->after : c->before;
    if (now) records[c->id] = *now;
    else records.erase(c->id);
  }
  Splice s{from, to, QByteArray()};
  for (const auto &[id, text] : records) {
    if (!s.text.isEmpty()) s.text += ',';
    s.text += text;
  }
  // An emptied span takes one separator with it.
  if (records.empty() && from < to) {
    // Removing B from A,B,C takes the comma after it, removing C the one before it; a lone record
    // has none to take.
    if (to < a.hi && t[to] == ',') ++s.to;
    else if (from > a.lo && t[from - 1] == ',') --s.from;
  }
  return s;
}
}  // namespace

std::optional<QByteArray> patch(QByteArrayView t, const std::vector<RecordChange> &changes, bool forward) {
  if (!shaped(t)) return std::nullopt;
  if (changes.empty()) return t.toByteArray();
  const qsizetype sep = t.lastIndexOf(kLinksSep);
  if (sep < kHead.size()) return std::nullopt;
  const Array components{kHead.size(), sep}, links{sep + kLinksSep.size(), t.size() - kTail.size()};
  std::vector<const RecordChange *> ofComponents, ofLinks;
  for (const RecordChange &c : changes) (c.link ? ofLinks : ofComponents).push_back(&c);
  // Both splices are worked out against the unchanged text, so neither shifts the other's offsets.
  const auto c = spliceArray(t, components, ofComponents, forward);
  const auto l = spliceArray(t, links, ofLinks, forward);
  if (!c || !l) return std::nullopt;
  // The five pieces below add up to exactly this length, so the copy fills each uninitialised
  // byte.
  QByteArray out(t.size() - (c->to - c->from) - (l->to - l->from) + c->text.size() + l->text.size(),
                 Qt::Uninitialized);
  char *at = out.data();
  for (const QByteArrayView piece : {t.first(c->from), QByteArrayView(c->text), t.sliced(c->to, l->from - c->to),
                                     QByteArrayView(l->text), t.sliced(l->to)})
    at = std::copy(piece.begin(), piece.end(), at);
  return out;
}

// Keeps the starting text so that startsAt can later recognise it, at best by its shared buffer.
Step between(const QByteArray &from, QByteArrayView to) { return Step{from, diff(from, to)}; }

qsizetype changeBytes(const std::vector<RecordChange> &changes) {
  qsizetype n = qsizetype(changes.size() * sizeof(RecordChange));
  for (const RecordChange &c : changes)
    n += c.id.size() + (c.before ? c.before->size() : 0) + (c.after ? c.after->size() : 0);
  return n;
}

}  // namespace layer_steps

// ---------------------------------------------------------------- history

namespace layer_steps {
namespace {
// a then b, as one set of record changes.
std::vector<layer_steps::RecordChange> composed(const std::vector<layer_steps::RecordChange> &a,
                                                const std::vector<layer_steps::RecordChange> &b) {
  // A record in both lists keeps the before of a and takes the after of b. Equal ends drop out,
  // also when both are absent (added, then removed): a move from 10 to 20 and back to 10 leaves
  // nothing.
  std::vector<layer_steps::RecordChange> out = a;
  for (const auto &c : b) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto &o) { return o.link == c.link && o.id == c.id; });
    if (it == out.end()) out.push_back(c);
    else it->after = c.after;
  }
  std::erase_if(out, [](const auto &c) { return c.before == c.after; });
  return out;
}

std::vector<layer_steps::RecordChange> reversed(std::vector<layer_steps::RecordChange> changes) {
  for (auto &c : changes) std::swap(c.before, c.after);
  return changes;
}
}  // namespace
}  // namespace layer_steps

using layer_steps::composed;
using layer_steps::reversed;

qsizetype DiagramHistory::Step::bytes() const {
  return records ? layer_steps::changeBytes(*records) : from.size() + to.size();
}

DiagramHistory::DiagramHistory(std::initializer_list<QByteArray> texts) {
  // Goes through append, so the budget applies here too and a long list may lose its oldest texts.
  for (const QByteArray &t : texts) append(t);
}

DiagramHistory::DiagramHistory(const QList<QByteArray> &texts) {
  for (const QByteArray &t : texts) append(t);
}

qsizetype DiagramHistory::size() const { return d_ ? d_->count : 0; }
qsizetype DiagramHistory::anchor() const { return d_ ? d_->anchor : 0; }

qsizetype DiagramHistory::textSize(qsizetype i) const {
  return d_ && i >= 0 && i < d_->count ? d_->sizes[std::size_t(i)] : 0;
}

bool DiagramHistory::startsAt(qsizetype i, const layer_steps::Step &step) const {
  if (!d_ || i != d_->anchor || i < 0 || i >= d_->count) return false;
  const QByteArray &held = d_->anchorText;
  // The shared buffer is the quick case; equal bytes in another buffer count as well.
  return held.isSharedWith(step.from) || (held.size() == step.from.size() && held == step.from);
}

// A state that a copy also holds is cloned, and the copy keeps the old one. Since d_ may then
// point elsewhere, take the reference after calls such as moveAnchor, not before.
DiagramHistory::State &DiagramHistory::own() {
  if (!d_) d_ = std::make_shared<State>();
  else if (d_.use_count() > 1) d_ = std::make_shared<State>(*d_);
  return *d_;
}

DiagramHistory::Step DiagramHistory::stepBetween(const QByteArray &from, const QByteArray &to) {
  Step s;
  s.records = layer_steps::diff(from, to);
  if (!s.records) {
    s.from = from;
    s.to = to;
  }
  return s;
}

DiagramHistory::Step DiagramHistory::stepTo(qsizetype i, const QByteArray &to, const layer_steps::Step &found) const {
  // The fallback compares from the anchor's text whatever i is, so the anchor must be at i before
  // this is called.
  if (!startsAt(i, found)) return stepBetween(d_->anchorText, to);
  Step s;
  s.records = found.records;
  if (!s.records) {
    s.from = found.from;
    s.to = to;
  }
  return s;
}

QByteArray DiagramHistory::across(const QByteArray &text, const Step &step, bool forward) {
  // A pair kept whole does not need `text`. A patch that fails gives an empty text, and patches
  // after it fail too until a whole pair supplies a text again.
  if (!step.records) return forward ? step.to : step.from;
  return layer_steps::patch(text, *step.records, forward).value_or(QByteArray());
}

QByteArray DiagramHistory::at(qsizetype i) const {
  if (!d_ || i < 0 || i >= d_->count) return QByteArray();
  QByteArray text = d_->anchorText;
  // Step k joins entries k and k + 1. From anchor 3 back to entry 1 the walk uses step 2, then
  // step 1.
  for (qsizetype k = d_->anchor; k < i; ++k) text = across(text, d_->steps[std::size_t(k)], true);
  for (qsizetype k = d_->anchor; k > i; --k) text = across(text, d_->steps[std::size_t(k - 1)], false);
  return text;
}

QList<QByteArray> DiagramHistory::texts() const {
  QList<QByteArray> out;
  for (qsizetype i = 0; i < size(); ++i) out << at(i);
  return out;
}

void DiagramHistory::moveAnchor(qsizetype i) {
  if (!d_ || i < 0 || i >= d_->count || i == d_->anchor) return;
  moveAnchor(i, at(i));
}

void DiagramHistory::moveAnchor(qsizetype i, const QByteArray &text) {
  if (!d_ || i < 0 || i >= d_->count || i == d_->anchor) return;
  // Steps work in both directions, so they and the sizes stay as they are. The text is not
  // compared with the entry: the caller answers for it, as the other entries are patched from it.
  State &s = own();
  s.anchorText = text;
  s.anchor = i;
}

void DiagramHistory::append(const QByteArray &text) { append(text, layer_steps::Step{}); }

void DiagramHistory::append(const QByteArray &text, const layer_steps::Step &step) {
  if (isEmpty()) {
    State &s = own();
    s.anchorText = text;
    s.anchor = 0;
    s.count = 1;
    s.sizes = {text.size()};
    return;
  }
  // The new step starts from the last entry, wherever the anchor was. Entries after the anchor are
  // not dropped here; truncateAfter does that.
  moveAnchor(size() - 1);
  Step next = stepTo(size() - 1, text, step);
  State &s = own();
  s.steps.push_back(std::move(next));
  s.sizes.push_back(text.size());
  s.anchorText = text;
  s.anchor = s.count++;
  keepBudget();
}

void DiagramHistory::replace(qsizetype i, const QByteArray &text) { replace(i, text, layer_steps::Step{}); }

void DiagramHistory::replace(qsizetype i, const QByteArray &text, const layer_steps::Step &step) {
  if (!d_ || i < 0 || i >= d_->count) return;
  moveAnchor(i);
  // Runs from the old text of entry i to the new one, and both neighbouring steps are joined with
  // it. If three entries hold 10, 20 and 25 and the middle one becomes 30, the step before turns
  // into 10 to 30, and the step after into 30 to 20 to 25, thus 30 to 25.
  const Step change = stepTo(i, text, step);
  State &s = own();
  s.sizes[std::size_t(i)] = text.size();
  if (i > 0) {
    Step &before = s.steps[std::size_t(i - 1)];
    if (before.records && change.records) before.records = composed(*before.records, *change.records);
    else before = stepBetween(across(s.anchorText, before, false), text);
  }
  if (i + 1 < s.count) {
    Step &after = s.steps[std::size_t(i)];
    if (after.records && change.records) after.records = composed(reversed(*change.records), *after.records);
    else after = stepBetween(text, across(s.anchorText, after, true));
  }
  // Set after both steps, because their fallbacks patch from the old text to reach the neighbours.
  s.anchorText = text;
  // May drop older entries, which moves the replaced one to a lower index; anchor() then gives it.
  keepBudget();
}

void DiagramHistory::truncateAfter(qsizetype i) {
  if (!d_ || i < 0 || i >= d_->count - 1) return;
  // Patches through steps that are about to go, so it must come before the resize. An anchor at or
  // before i stays where it is.
  moveAnchor(std::min(d_->anchor, i));
  State &s = own();
  s.steps.resize(std::size_t(i));
  s.sizes.resize(std::size_t(i + 1));
  s.count = i + 1;
}

void DiagramHistory::removeFirst() {
  if (!d_ || d_->count == 0) return;
  if (d_->count == 1) return clear();
  // Entry 1 has to be made while step 0, which leads to it, still exists.
  if (d_->anchor == 0) moveAnchor(1);
  State &s = own();
  s.steps.erase(s.steps.begin());
  s.sizes.erase(s.sizes.begin());
  --s.count;
  --s.anchor;
}

void DiagramHistory::clear() { d_.reset(); }

qsizetype DiagramHistory::stepBytes() const {
  qsizetype n = 0;
  if (d_)
    for (const Step &s : d_->steps) n += s.bytes();
  return n;
}

// Each removal lowers the anchor's index, so the loop ends at entry 0 at the latest, and steps
// after the anchor may still exceed the 33,554,432 bytes. After an append the anchor is last, so
// even a single step over the budget goes and one entry is left.
void DiagramHistory::keepBudget() {
  // The oldest entries go first, never the anchor.
  while (size() > 1 && anchor() > 0 && stepBytes() > kBudgetBytes) removeFirst();
}
