// One link of a diagram layer: "normal" between two components (routed by the
// model) or "free" (a standing polyline). A change notifier; the canvas model
// owns it, it owns its style and its point list.
#pragma once
#include "base/notifier.h"
#include "diagram_editor/canvas_context/layer_json.h"
#include "diagram_editor/canvas_context/layer_writer.h"
#include "diagram_editor/canvas_context/link_style.h"

#include <QList>
#include <QPointF>
#include <memory>
#include <optional>

struct RecordRelay;  // component_data.h

class LinkData : public Notifier {
public:
  LinkData(QString id, QList<QPointF> linkPoints, LinkStyle linkStyle, std::optional<QString> endPoint = std::nullopt,
           QString sourceComponentId = {}, std::optional<QString> startPoint = std::nullopt,
           QString targetComponentId = {}, QString type = QStringLiteral("normal"));

  QString id;
  QString type;
  QString sourceComponentId;
  QString targetComponentId;
  std::optional<QString> startPoint;
  std::optional<QString> endPoint;
  LinkStyle linkStyle;
  QList<QPointF> linkPoints;
  bool isHighlightVisible = false;

  bool isFree() const { return type == QLatin1StringView("free"); }

  // Replaces the contents of the point list (the list stays the link's own);
  // no notification.
  void updateLinkPoints(const QList<QPointF> &points);
  // Copies colour, line type, width and both head types; sizes and label stay;
  // notifies.
  void updateLinkStyle(const LinkStyle &style);
  void showHighlight() { isHighlightVisible = true; }
  void hideHighlight() { isHighlightVisible = false; }
  // Hit test of a link drag: 1 when the point lies inside the band of half
  // width lineWidth + 5 around the segment from the first to the last point
  // (shifted by the canvas position); none otherwise, and none for a link
  // without points or with equal ends.
  std::optional<int> determineLinkSegmentIndex(QPointF point, QPointF canvasPosition) const;

  // A link of the same stored fields, in no model and heard by no one.
  std::shared_ptr<LinkData> copy() const;

  layer_json::Value toJson() const;
  // Writes the same object straight to the writer.
  void write(layer_json::Writer &w) const;
  static std::shared_ptr<LinkData> fromJson(const layer_json::Value &object, const layer_json::Place &where);

protected:
  void notified() const override;

private:
  friend class CanvasModel;
  std::shared_ptr<RecordRelay> relay_;
};
