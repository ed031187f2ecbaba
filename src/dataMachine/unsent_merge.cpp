#include "dataMachine/unsent_merge.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

namespace unsent_merge {
namespace {
struct Change {
  std::optional<QString> text;  // none: removed
  // What the service held at the index when the change was made: absent when
  // unknown, an absent line as std::nullopt inside.
  std::optional<std::optional<QString>> base;
};

std::optional<QString> textOf(const OJson &v) {
  if (v.is_string()) return jsonutil::fromStd(v.get<std::string>());
  return std::nullopt;
}

// The records still standing in the local lines, by index.
std::map<int, Change> standing(const QStringList &local, const OJson &records) {
  std::map<int, Change> out;
  if (!records.is_array()) return out;
  for (const OJson &item : records) {
    if (!item.is_array() || (item.size() != 2 && item.size() != 3) || !item[0].is_number_integer()) continue;
    const qint64 index = item[0].get<qint64>();
    if (index < 0 || index > std::numeric_limits<int>::max() || !(item[1].is_string() || item[1].is_null())) continue;
    Change c{.text = textOf(item[1])};
    if (item.size() == 3) {
      if (!(item[2].is_string() || item[2].is_null())) continue;
      c.base = textOf(item[2]);
    }
    const bool stands = c.text ? index < local.size() && local[int(index)] == *c.text : index >= local.size();
    if (stands) out[int(index)] = std::move(c);
  }
  return out;
}

// Lines as numbers: equal texts share one; a line of unknown text has one
// of its own (negative) and equals nothing.
class Numbers {
public:
  int of(const QString &text) {
    if (const auto it = ids_.constFind(text); it != ids_.cend()) return *it;
    const int id = int(ids_.size());
    ids_.insert(text, id);
    return id;
  }
  int unknown() { return --unknown_; }

private:
  QHash<QString, int> ids_;
  int unknown_ = 0;
};

// The lines the service held when the changes were made: the local lines
// with the records' earlier lines put back.
std::vector<int> baseOf(const QStringList &local, const std::map<int, Change> &changes, Numbers &numbers) {
  std::vector<int> out;
  const int n = std::max(int(local.size()), changes.empty() ? 0 : changes.rbegin()->first + 1);
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const auto it = changes.find(i);
    if (it == changes.end()) {
      if (i < local.size()) out.push_back(numbers.of(local[i]));
    } else if (!it->second.base) {
      out.push_back(numbers.unknown());
    } else if (*it->second.base) {
      out.push_back(numbers.of(**it->second.base));
    }
  }
  return out;
}

// Matching cells past which a stretch is lined up by place instead.
constexpr qint64 kMaxCells = qint64(4) << 20;

// For each line of a, its partner in b (-1: none), in order: the longest
// common run of lines, after the common start and end.
std::vector<int> partners(const std::vector<int> &a, const std::vector<int> &b) {
  std::vector<int> out(a.size(), -1);
  const int n = int(a.size()), m = int(b.size());
  int head = 0;
  while (head < n && head < m && a[size_t(head)] == b[size_t(head)]) out[size_t(head)] = head, ++head;
  int tail = 0;
  while (tail < n - head && tail < m - head && a[size_t(n - 1 - tail)] == b[size_t(m - 1 - tail)]) {
    out[size_t(n - 1 - tail)] = m - 1 - tail;
    ++tail;
  }
  const int rows = n - head - tail, cols = m - head - tail;
  if (rows == 0 || cols == 0) return out;
  if (qint64(rows) * cols > kMaxCells) {
    for (int i = 0; i < std::min(rows, cols); ++i)
      if (a[size_t(head + i)] == b[size_t(head + i)]) out[size_t(head + i)] = head + i;
    return out;
  }
  // lcs[i][j]: the longest common run of a[head + i, ...) and b[head + j, ...).
  std::vector<int> lcs(size_t(rows + 1) * size_t(cols + 1), 0);
  auto at = [&](int i, int j) -> int & { return lcs[size_t(i) * size_t(cols + 1) + size_t(j)]; };
  for (int i = rows - 1; i >= 0; --i)
    for (int j = cols - 1; j >= 0; --j)
      at(i, j) = a[size_t(head + i)] == b[size_t(head + j)] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  for (int i = 0, j = 0; i < rows && j < cols;) {
    if (a[size_t(head + i)] == b[size_t(head + j)]) {
      out[size_t(head + i)] = head + j;
      ++i, ++j;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}
}  // namespace

Lines merge(const QStringList &service, const QStringList &local, const OJson &records) {
  Numbers numbers;
  const std::vector<int> base = baseOf(local, standing(local, records), numbers);
  std::vector<int> mine, theirs;
  mine.reserve(size_t(local.size()));
  theirs.reserve(size_t(service.size()));
  for (const QString &line : local) mine.push_back(numbers.of(line));
  for (const QString &line : service) theirs.push_back(numbers.of(line));
  const std::vector<int> inMine = partners(base, mine), inTheirs = partners(base, theirs);

  Lines out;
  out.lines.reserve(std::max(service.size(), local.size()));
  // One stretch between lines all three hold: base [b, b1), local [l, l1),
  // service [s, s1).
  auto stretch = [&](int b, int b1, int l, int l1, int s, int s1) {
    auto same = [](const std::vector<int> &x, int x0, int x1, const std::vector<int> &y, int y0, int y1) {
      return x1 - x0 == y1 - y0 && std::equal(x.begin() + x0, x.begin() + x1, y.begin() + y0);
    };
    const bool localSame = same(mine, l, l1, base, b, b1);
    if (localSame || same(mine, l, l1, theirs, s, s1)) {
      out.lines += service.mid(s, s1 - s);
      return;
    }
    if (same(theirs, s, s1, base, b, b1)) {
      out.lines += local.mid(l, l1 - l);
      return;
    }
    // Both changed it, line for line: each line as one side changed it, both
    // where both did (the service's first).
    if (b1 - b == l1 - l && b1 - b == s1 - s) {
      for (int k = 0; k < b1 - b; ++k) {
        const size_t bk = size_t(b + k), lk = size_t(l + k), sk = size_t(s + k);
        if (mine[lk] != base[bk] && theirs[sk] == base[bk]) {
          out.lines << local[l + k];
          continue;
        }
        out.lines << service[s + k];
        if (mine[lk] != base[bk] && mine[lk] != theirs[sk]) {
          out.lines << local[l + k];
          ++out.keptBeside;
        }
      }
      return;
    }
    // Else the service's lines, then the local ones of the stretch it lacks.
    out.lines += service.mid(s, s1 - s);
    for (int i = l; i < l1; ++i) {
      if (std::find(base.begin() + b, base.begin() + b1, mine[size_t(i)]) != base.begin() + b1) continue;
      if (std::find(theirs.begin() + s, theirs.begin() + s1, mine[size_t(i)]) != theirs.begin() + s1) continue;
      out.lines << local[i];
      ++out.keptBeside;
    }
  };
  int b = 0, l = 0, s = 0;
  for (int i = 0; i < int(base.size()); ++i) {
    const int li = inMine[size_t(i)], si = inTheirs[size_t(i)];
    if (li < 0 || si < 0) continue;
    stretch(b, i, l, li, s, si);
    out.lines << service[si];
    b = i + 1, l = li + 1, s = si + 1;
  }
  stretch(b, int(base.size()), l, int(local.size()), s, int(service.size()));
  return out;
}

OJson recordsFrom(const QStringList &merged, const QStringList &service) {
  OJson out = OJson::array();
  const qsizetype n = std::max(merged.size(), service.size());
  for (qsizetype i = 0; i < n; ++i) {
    const OJson base = i < service.size() ? OJson(jsonutil::toStd(service[i])) : OJson(nullptr);
    if (i >= merged.size()) out.push_back({int(i), nullptr, base});
    else if (i >= service.size() || merged[i] != service[i]) out.push_back({int(i), jsonutil::toStd(merged[i]), base});
  }
  return out;
}

}  // namespace unsent_merge
