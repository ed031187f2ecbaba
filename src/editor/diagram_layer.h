// One diagram layer of the open note (flowchart or mind map) as the note page
// controller sees it: a model of components and links loaded from and written
// to the layer text, a grid flag, and the two calls that clear highlights.
// The canvas contexts and policy sets replace this behind the same calls.
#pragma once
#include "diagram_editor/canvas_context/diagram_data.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class DiagramLayer {
public:
  enum class Kind { flow, mind };

  // refresh is the controller's notify, called by the highlight operations.
  DiagramLayer(Kind kind, std::function<void()> refresh);

  Kind kind() const { return kind_; }
  // "FlowChat" or "MindMap".
  const QString &editorType() const { return editorType_; }
  void setEditorType(const QString &type) { editorType_ = type; }

  // Adds the components and links of a layer text to the model. Throws
  // DiagramFormatError for a text that is not a diagram; the model is then
  // unchanged.
  void load(const QString &json);
  // load() in two steps: decoding a layer text touches no layer (any thread,
  // throws like load), adding what read() gave does.
  static DiagramData read(Kind kind, QStringView json);
  void add(DiagramData read);
  // Replaces the model by a layer text; throws like load, leaving the model.
  void replaceWith(const QString &json);
  // The model as layer text. Throws DiagramFormatError when it cannot be written.
  QString serialize() const;
  void removeAll();

  bool isShowBg() const { return isShowBg_; }
  void setIsShowBg(bool on) { isShowBg_ = on; }

  // No selection or highlight is kept yet: both only refresh.
  void hideAllHighlights();
  void hideComponentOption();

  // Bumped by every change of the model (load, replaceWith, removeAll).
  quint64 revision() const { return revision_; }

  const DiagramData &data() const { return data_; }
  int componentCount() const { return int(data_.components.size()); }

private:
  Kind kind_;
  std::function<void()> refresh_;
  QString editorType_;
  DiagramData data_;
  bool isShowBg_ = false;
  quint64 revision_ = 0;
};
