// One component of a diagram layer (a flowchart shape or a mind-map node): a
// change notifier whose views listen to it. It owns its lists, connection
// records and style record; the canvas model owns the component.
#pragma once
#include "base/notifier.h"
#include "diagram_editor/canvas_context/style_record.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// A record of one "normal" link on one of its end components. The source keeps
// an outgoing record (otherComponentId = target), the target an incoming one.
class Connection {
public:
  enum class Kind { out = 0, in = 1 };
  Connection(Kind kind, QString connectionId, QString otherComponentId)
      : kind_(kind), connectionId_(std::move(connectionId)), otherComponentId_(std::move(otherComponentId)) {}

  Kind kind() const { return kind_; }
  bool isOut() const { return kind_ == Kind::out; }
  const QString &connectionId() const { return connectionId_; }
  const QString &otherComponentId() const { return otherComponentId_; }
  bool contains(const QString &linkId) const { return connectionId_ == linkId; }
  bool operator==(const Connection &) const = default;

private:
  Kind kind_;
  QString connectionId_;
  QString otherComponentId_;
};

class ConnectionOut : public Connection {
public:
  ConnectionOut(QString connectionId, QString otherComponentId)
      : Connection(Kind::out, std::move(connectionId), std::move(otherComponentId)) {}
};

class ConnectionIn : public Connection {
public:
  ConnectionIn(QString connectionId, QString otherComponentId)
      : Connection(Kind::in, std::move(connectionId), std::move(otherComponentId)) {}
};

class CanvasModel;

// A model's link back from the records put in it: a record tells the model
// it notified, so one listener on the model hears every record of a layer.
// Records outliving their model find it null.
struct RecordRelay {
  CanvasModel *model = nullptr;
};

// The stored fields of a component, apart from its style record.
struct ComponentFields {
  QString id;
  qint64 leve = 0;
  qint64 isShow = 1;
  QString direction = QStringLiteral("right");
  QString theme;
  QPointF position;
  QSizeF size;
  QSizeF minSize;
  std::optional<QString> type;
  qint64 zOrder = 0;
  std::optional<QString> parentId;
  QStringList childrenIds;
  std::vector<Connection> connections;
};

class ComponentData : public Notifier, public ComponentFields {
public:
  // A new component in code: a fresh UUID v4 id, isShow 1, direction "right",
  // zOrder 0, no children and no connections.
  ComponentData(std::unique_ptr<StyleRecord> dynamicData, QSizeF minSize, QSizeF size, std::optional<QString> type,
                qint64 leve = 0, std::optional<QString> parentId = std::nullopt, QPointF position = {},
                QString theme = QStringLiteral("color"));
  // A component with every field given (reading a layer).
  using Fields = ComponentFields;
  ComponentData(Fields fields, std::unique_ptr<StyleRecord> dynamicData);

  StyleRecord &dynamicData() { return *dynamicData_; }
  const StyleRecord &dynamicData() const { return *dynamicData_; }
  void setDynamicData(std::unique_ptr<StyleRecord> d) { dynamicData_ = std::move(d); }
  bool hasDynamicData() const { return bool(dynamicData_); }

  // position += offset; notifies.
  void move(QPointF offset);
  // size += delta, then each dimension raised to the minimum; notifies.
  void resizeDelta(QPointF delta);
  // Width only: applied and notified when the new width is at least the
  // minimum width; otherwise nothing changes.
  void resizeYDelta(QPointF delta);
  // Sets both; no notification.
  void updateSize(QSizeF size, QSizeF minSize);
  // No notification for the list and parent operations.
  void insertChild(qsizetype index, const QString &id);
  void removeChild(const QString &id);
  void removeConnection(const QString &linkId);
  void removeParent();
  // A record of the same stored fields and style, in no model and heard by
  // no one: it writes the same text (any thread may write it).
  std::shared_ptr<ComponentData> copy() const;
  // (width (x + 1) / 2, height (y + 1) / 2) from the top-left corner.
  QPointF getPointOnComponent(QPointF alignment) const;

  // The component object of the layer text; throws DiagramFormatError
  // (via the writer) only when written. A component without a style record
  // cannot be turned into JSON and throws.
  layer_json::Value toJson() const;
  // Builds one component from its object; `where` names it in errors.
  // Writes the same object straight to the writer; throws as toJson's text would.
  void write(layer_json::Writer &w) const;
  static std::shared_ptr<ComponentData> fromJson(const layer_json::Value &object, const StyleDecoder &decoder,
                                                 const layer_json::Place &where);
  // "Component data (<id>), position: QPointF(x, y)" for diagnostics.
  QString toString() const;

protected:
  void notified() const override;

private:
  friend class CanvasModel;
  std::unique_ptr<StyleRecord> dynamicData_;
  std::shared_ptr<RecordRelay> relay_;
};
