// StrokeRecord: one stored stroke, as the note's "paint" list holds it (one
// JSON text per stroke, board coordinates). The controller keeps each record
// twice: this decoded form and the text exactly as written or loaded.
//
// Stored text, keys in this order, no whitespace, every number a real:
//   {"paintType":"simpleLine","startPoint":{"x":1.0,"y":2.0},"endPoint":{...},
//    "path":"[{\"x\":1.0,\"y\":2.0},...]","color":"4278190080","thickness":1.6,
//    "xLeft":..,"xRight":..,"yTop":..,"yBottom":..}
// "path" is itself a JSON text: points {"x","y"} for the path kinds, segments
// {"x","y","x2","y2","w"} for the smooth pen, "[]" for shapes. Picture records
// {"paintType":"picture","picture":"{FILE}/name||address","width","height"}
// are read, never written.
#pragma once
#include "drawing_board/paint_content.h"
#include "drawing_board/paint_type.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A point of a record's path; x2, y2 and w are used by smooth-pen segments.
struct RecordPoint {
  double x = 0, y = 0, x2 = 0, y2 = 0, w = 0;
  bool operator==(const RecordPoint &) const = default;
};

struct StrokeRecord {
  // False for a text that is not a readable record, or one whose values are
  // not finite or absurd: it stays in the history verbatim and draws nothing.
  bool valid = false;
  QString paintType;  // the stored kind name
  QPointF startPoint, endPoint;
  std::vector<RecordPoint> path;
  QColor color;
  double thickness = 0;
  double xLeft = 0, xRight = 0, yTop = 0, yBottom = 0;
  // Picture records.
  QString picture;
  double width = 0, height = 0;

  std::optional<PaintType> kind() const { return paint_type::fromName(paintType); }
  bool isPicture() const { return valid && paintType == QLatin1String("picture"); }
};

// A stored stroke list decoded ahead (DrawingController::readRecords).
struct StrokeRecords {
  QStringList source;  // the list as stored
  std::vector<StrokeRecord> records;
  QStringList texts;  // the text of each record
  // The content of each record for a window at the board's origin (null:
  // it draws nothing); empty when not made ahead.
  std::vector<std::unique_ptr<PaintContent>> contents;
};

namespace stroke_record {

// Largest coordinate and width a drawable record may hold.
constexpr double kMaxCoordinate = 1e7;
constexpr double kMaxThickness = 1000;

// Decodes a stored text; never throws. Integers read as reals; an unreadable
// colour gives 0xFF212121; a record without "xLeft" gets its box computed.
StrokeRecord read(const QString &text);
// The stored text of a stroke record (not of a picture record).
QString write(const StrokeRecord &record);
// The "path" text of a record.
std::string pathText(const StrokeRecord &record);

// Widens a box by a point; a box whose four values are all 0 counts as empty
// and takes the point as its four values.
void widenBox(double &left, double &right, double &top, double &bottom, QPointF p);

}  // namespace stroke_record
