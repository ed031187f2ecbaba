// A whole layer as two lists, the unit written to and read from the layer
// text {"components":[...],"links":[...]}. Reading builds every record before
// anything is handed on, so a text that fails reaches no model.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/canvas_context/link_data.h"

#include <QByteArrayView>
#include <QStringView>
#include <memory>
#include <vector>

struct DiagramData {
  std::vector<std::shared_ptr<ComponentData>> components;
  std::vector<std::shared_ptr<LinkData>> links;

  // The layer object; lists in their present order (the model sorts them).
  layer_json::Value toJson() const;
  // The same object written straight to the writer.
  void write(layer_json::Writer &w) const;
  // Builds a layer from a decoded object; throws DiagramFormatError only.
  static DiagramData fromJson(const layer_json::Value &object, const StyleDecoder &decoder);
};

namespace diagram_text {
// Ids compare by UTF-16 code units, never by locale.
bool idLess(const QString &a, const QString &b);
// The same order for ids in UTF-8.
bool idLess(QByteArrayView a, QByteArrayView b);

// Both lists ascending by id; of two records with one id the later in the
// list wins (as a model that puts them under their ids in order would hold).
void canonicalize(DiagramData &data);

// The layer text of `data` as it stands, in UTF-8, written straight from its
// records (memory of the order of the text's size). Throws DiagramFormatError
// naming the place (a non-finite real, a component without style record); no
// text then.
layer_json::Utf8Text writeUtf8(const DiagramData &data);
// The same text in one array.
QByteArray write(const DiagramData &data);

// Decodes and builds a layer; throws DiagramFormatError only, whatever the input.
DiagramData read(QStringView text, const StyleDecoder &decoder);
DiagramData read(QByteArrayView utf8, const StyleDecoder &decoder);

// read(write(data)) record by record, without the whole text: a copy of
// every record as the layer text would bring it back. Throws
// DiagramFormatError where writing or reading the text would.
DiagramData copy(const DiagramData &data, const StyleDecoder &decoder);
}  // namespace diagram_text
