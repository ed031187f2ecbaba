// The pointer-gesture records a policy set receives. A one-pointer drag
// arrives as a scale gesture with pointer count 1 and scale 1.
#pragma once
#include "base/pointer_kind.h"

#include <QPointF>

struct TapUpDetails {
  QPointF globalPosition;
  QPointF localPosition;
  PointerKind kind = PointerKind::mouse;
};

struct ScaleStartDetails {
  QPointF focalPoint;       // window pixels
  QPointF localFocalPoint;  // canvas coordinates
  int pointerCount = 1;
};

struct ScaleUpdateDetails {
  QPointF focalPoint;
  QPointF localFocalPoint;
  double scale = 1.0;
  double horizontalScale = 1.0;
  double verticalScale = 1.0;
  double rotation = 0.0;
  QPointF focalPointDelta;
  int pointerCount = 1;
};

struct ScaleEndDetails {
  QPointF velocity;
  double scaleVelocity = 0.0;
  int pointerCount = 0;
};

struct LongPressStartDetails {
  QPointF globalPosition;
  QPointF localPosition;
};

struct LongPressMoveUpdateDetails {
  QPointF globalPosition;
  QPointF localPosition;
  QPointF offsetFromOrigin;
  QPointF localOffsetFromOrigin;
};
