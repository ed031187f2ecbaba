#include "diagram_editor/canvas_context/diagram_data.h"

#include <algorithm>
#include <array>
#include <cstdint>

using layer_json::Value;

Value DiagramData::toJson() const {
  Value o = Value::object();
  o.reserve(2);
  Value comps = Value::array();
  comps.reserve(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    try {
      comps.push(components[i]->toJson());
    } catch (const DiagramFormatError &e) {
      throw e.under(QStringLiteral("components[%1]").arg(i));
    }
  }
  Value ls = Value::array();
  ls.reserve(links.size());
  for (const auto &l : links) ls.push(l->toJson());
  o.add(QStringLiteral("components"), std::move(comps));
  o.add(QStringLiteral("links"), std::move(ls));
  return o;
}

void DiagramData::write(layer_json::Writer &w) const {
  w.beginObject();
  w.key("components");
  w.beginArray();
  for (const auto &c : components) c->write(w);
  w.endArray();
  w.key("links");
  w.beginArray();
  for (const auto &l : links) l->write(w);
  w.endArray();
  w.endObject();
}

DiagramData DiagramData::fromJson(const Value &object, const StyleDecoder &decoder) {
  const layer_json::Place root;
  const layer_json::Fields f(object, root);
  const layer_json::Place compsAt = f.at(u"components"), linksAt = f.at(u"links");
  const Value &comps = f.array(u"components");
  const Value &ls = f.array(u"links");
  DiagramData d;
  d.components.reserve(comps.items().size());
  for (std::size_t i = 0; i < comps.items().size(); ++i)
    d.components.push_back(ComponentData::fromJson(comps.items()[i], decoder, layer_json::Place(compsAt, i)));
  d.links.reserve(ls.items().size());
  for (std::size_t i = 0; i < ls.items().size(); ++i)
    d.links.push_back(LinkData::fromJson(ls.items()[i], layer_json::Place(linksAt, i)));
  return d;
}

namespace diagram_text {

bool idLess(const QString &a, const QString &b) {
  // By UTF-16 unit; the views' data is read inline (a sort of many records
  // calls this millions of times).
  const char16_t *da = QStringView(a).utf16(), *db = QStringView(b).utf16();
  return std::lexicographical_compare(da, da + a.size(), db, db + b.size());
}

bool idLess(QByteArrayView a, QByteArrayView b) {
  // Bytes order as UTF-16 units do unless a character at U+E000 or above
  // (lead byte 0xEE or more) is in either.
  auto high = [](QByteArrayView v) {
    return std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xEE; });
  };
  if (!high(a) && !high(b))
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  return idLess(QString::fromUtf8(a), QString::fromUtf8(b));
}

namespace {
// A record's place in the sort: the first eight units of its id packed in
// order (a shorter id padded with zero units), so that most comparisons
// read neither the record nor its id; equal heads compare the ids.
struct SortKey {
  std::array<std::uint64_t, 2> head{};
  const char16_t *id = nullptr;
  qsizetype size = 0;
  std::size_t at = 0;
};

template <typename T>
void sortKeepLast(std::vector<std::shared_ptr<T>> &v) {
  std::vector<SortKey> keys(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const QStringView id(v[i]->id);
    SortKey &k = keys[i];
    k.id = id.utf16();
    k.size = id.size();
    k.at = i;
    for (qsizetype u = 0; u < std::min<qsizetype>(id.size(), 8); ++u)
      k.head[std::size_t(u / 4)] |= std::uint64_t(k.id[u]) << (48 - 16 * (u % 4));
  }
  std::stable_sort(keys.begin(), keys.end(), [](const SortKey &a, const SortKey &b) {
    if (a.head != b.head) return a.head < b.head;
    return std::lexicographical_compare(a.id, a.id + a.size, b.id, b.id + b.size);
  });
  // Among equal ids keep the last one in list order.
  std::vector<std::shared_ptr<T>> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i + 1 < keys.size() && QStringView(keys[i + 1].id, keys[i + 1].size) == QStringView(keys[i].id, keys[i].size))
      continue;
    out.push_back(std::move(v[keys[i].at]));
  }
  v = std::move(out);
}
}  // namespace

void canonicalize(DiagramData &data) {
  sortKeepLast(data.components);
  sortKeepLast(data.links);
}

layer_json::Utf8Text writeUtf8(const DiagramData &data) {
  layer_json::Writer w;
  data.write(w);
  return w.take();
}

QByteArray write(const DiagramData &data) { return writeUtf8(data).toByteArray(); }

namespace {
// Builds the records of both lists as their items are read, so that only one
// item's decoded tree is held at a time. Each list keeps the first fault of
// its items; fromJson's order of faults is kept by read().
class ListBuilder : public layer_json::ItemSink {
public:
  explicit ListBuilder(const StyleDecoder &decoder) : decoder_(decoder) {}

  bool takes(QStringView key) const override { return key == u"components" || key == u"links"; }
  void begin(QStringView key) override {
    if (key == u"components") {
      data.components.clear();
      componentFault.reset();
    } else {
      data.links.clear();
      linkFault.reset();
    }
  }
  void item(QStringView key, std::size_t index, Value value) override {
    const bool component = key == u"components";
    std::optional<DiagramFormatError> &fault = component ? componentFault : linkFault;
    if (fault) return;
    try {
      if (component)
        data.components.push_back(ComponentData::fromJson(value, decoder_, layer_json::Place(componentsAt_, index)));
      else
        data.links.push_back(LinkData::fromJson(value, layer_json::Place(linksAt_, index)));
    } catch (const DiagramFormatError &e) {
      fault = e;
    }
  }

  DiagramData data;
  std::optional<DiagramFormatError> componentFault, linkFault;

private:
  const StyleDecoder &decoder_;
  const layer_json::Place root_;
  const layer_json::Place componentsAt_{root_, u"components"}, linksAt_{root_, u"links"};
};
}  // namespace

DiagramData read(QByteArrayView utf8, const StyleDecoder &decoder) {
  return read(QStringView(QString::fromUtf8(utf8)), decoder);
}

DiagramData read(QStringView text, const StyleDecoder &decoder) {
  try {
    ListBuilder lists(decoder);
    const Value rest = layer_json::parse(text, lists);
    // The checks of fromJson, in its order: both lists present, then the
    // first fault among the components, then among the links.
    const layer_json::Place root;
    const layer_json::Fields f(rest, root);
    f.array(u"components");
    f.array(u"links");
    if (lists.componentFault) throw *lists.componentFault;
    if (lists.linkFault) throw *lists.linkFault;
    return std::move(lists.data);
  } catch (const DiagramFormatError &) {
    throw;
  } catch (const std::exception &e) {
    throw DiagramFormatError({}, QString::fromUtf8(e.what()));
  }
}

DiagramData copy(const DiagramData &data, const StyleDecoder &decoder) {
  const layer_json::Place root;
  const layer_json::Place componentsAt(root, u"components"), linksAt(root, u"links");
  QString scratch;
  // Written as the text would be (the writer refuses what a text cannot hold).
  auto written = [&scratch](const Value &v, const QString &place) {
    try {
      scratch.clear();
      layer_json::write(v, scratch);
    } catch (const DiagramFormatError &e) {
      throw e.under(place);
    }
  };
  DiagramData out;
  out.components.reserve(data.components.size());
  for (std::size_t i = 0; i < data.components.size(); ++i) {
    const QString place = QStringLiteral("components[%1]").arg(i);
    Value v;
    try {
      v = data.components[i]->toJson();
    } catch (const DiagramFormatError &e) {
      throw e.under(place);
    }
    written(v, place);
    out.components.push_back(ComponentData::fromJson(v, decoder, layer_json::Place(componentsAt, i)));
  }
  out.links.reserve(data.links.size());
  for (std::size_t i = 0; i < data.links.size(); ++i) {
    const Value v = data.links[i]->toJson();
    written(v, QStringLiteral("links[%1]").arg(i));
    out.links.push_back(LinkData::fromJson(v, layer_json::Place(linksAt, i)));
  }
  return out;
}

}  // namespace diagram_text
