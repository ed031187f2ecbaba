#include "dataMachine/unsent_merge.h"

#include <algorithm>
#include <limits>
#include <map>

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
}  // namespace

Lines merge(const QStringList &service, const QStringList &local, const OJson &records) {
  const std::map<int, Change> changes = standing(local, records);
  Lines out;
  out.lines.reserve(std::max(service.size(), local.size()) + qsizetype(changes.size()));
  const int n = std::max(int(service.size()), changes.empty() ? 0 : changes.rbegin()->first + 1);
  for (int i = 0; i < n; ++i) {
    const std::optional<QString> held = i < service.size() ? std::optional(service[i]) : std::nullopt;
    const auto it = changes.find(i);
    if (it == changes.end()) {
      if (held) out.lines << *held;
      continue;
    }
    const Change &c = it->second;
    const bool unchanged = c.base && *c.base == held;
    if (held == c.text || unchanged) {
      if (c.text) out.lines << *c.text;
      continue;
    }
    // Both changed: the service's line stands, the local one is kept after it.
    if (held) out.lines << *held;
    if (c.text) {
      out.lines << *c.text;
      ++out.keptBeside;
    }
  }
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
