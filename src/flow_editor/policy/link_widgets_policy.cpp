/*
 * Turns one link into display items and, when it is selected, a widget request for the inline
 * editor. Label, option bar and editor are placed from one anchor computed from the link's points,
 * while frame, handle and resize corner take their place straight from the points, converted to
 * canvas coordinates. The input handlers run after the build, so they keep the policy set's
 * pointer and the link's id, and pass taps, drags and resizes back to the set or the model.
 */
#include "flow_editor/policy/link_widgets_policy.h"

#include "diagram_editor/utils/frame_item.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/look/overlay_items.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>

namespace {
// A pixel size keeps the text in proportion to the 26 high label box whatever the screen's DPI.
// The spacing is part of the font, so metrics taken from it count the spacing too.
QFont labelFont(double letterSpacing) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return font;
}
}  // namespace

Descriptors FlowPolicySet::showWidgetsWithLinkData(const BuildContext &context, const LinkData &l) {
  return linkWidgets_.showWidgetsWithLinkData(context, l);
}

// Items are appended in paint order, and those off the canvas are dropped by add. The check for
// two points comes first because the helpers read the first, last and second points unchecked.
Descriptors FlowLinkWidgetsPolicy::showWidgetsWithLinkData(const BuildContext &context, const LinkData &l) {
  Descriptors d;
  if (l.linkPoints.size() < 2) return d;
  const bool selected = set_.selectedLinkId && *set_.selectedLinkId == l.id;
  const bool framed = set_.isMultipleSelectionOn && l.isHighlightVisible && l.isFree();
  const QString &text = l.linkStyle.labelText;
  const QPointF a = getLabelPosition(text, l);
  const double w = labelWidth(l);
  // Label and editor share this anchor and width, so the editor opens exactly over the label. With
  // an unscaled, unshifted view, points (0,0) and (200,0) and the text "abcd", a is (76,-22), at
  // is (66,-32) and w is 100: the box spans x 16 to 116 and y -32 to -6.
  const QPointF at = a - QPointF(10, 10);
  auto add = [&d, &context](DisplayItem item) {
    if (flow::showsOnCanvas(item.box, context)) d.items.push_back(std::move(item));
  };
  if (std::optional<DisplayItem> item = label(text, at, l, w, context)) add(std::move(*item));
  if (framed) add(linkHighlight(l, flow::kBlueAccent));
  if (!selected) return d;
  for (DisplayItem &item : showLinkOptions(a - QPointF(20, 40), l, context)) add(std::move(item));
  auto [box, request] = showTextOptions(at, l, w, context);
  add(std::move(box));
  // Items from this index on are the handle and the corner. Their boxes become holes in the
  // editor's request, so they must be added after the editor's box; one dropped as off canvas
  // leaves no hole.
  const size_t pointerItems = d.items.size();
  if (l.isFree()) {
    add(linkLeftOptions(l, context));
    add(linkResizeCorner(l));
  }
  for (size_t i = pointerItems; i < d.items.size(); ++i) request.holes.push_back(d.items[i].box);
  if (flow::showsOnCanvas(request.box, context)) d.widgets.push_back(std::move(request));
  return d;
}

QPointF FlowLinkWidgetsPolicy::getLabelPosition(const QString &labelText, const LinkData &l) const {
  const QPointF f = l.linkPoints.first(), last = l.linkPoints.last();
  const QPointF m = set_.canvasReader().state->toCanvasCoordinates((f + last) / 2);
  // In an unscaled view this lands 10 right of the first point: for x 0 and 200 the middle is 100,
  // and 100 - (100 - 10) = 10.
  if (l.linkPoints.size() == 3) return QPointF(m.x() - ((last.x() - f.x()) / 2 - 10), m.y() - 8);
  // Ends on one vertical: the label goes 10 right of the second point's x. For ends at x 50 and a
  // second point at 90 that is 50 + 40 + 10 = 100; a straight vertical link adds only the 10.
  if (f.x() == last.x()) return QPointF(m.x() + (l.linkPoints[1].x() - f.x()) + 10, m.y() - 8);
  // Moves the anchor left by 6 per character, and lifts it further on a level link so that the
  // text stands above the line.
  const double shift = 6.0 * double(labelText.size());
  return QPointF(m.x() - shift, f.y() == last.y() ? m.y() - 22 : m.y() - 8);
}

double FlowLinkWidgetsPolicy::labelWidth(const LinkData &l) {
  // The absolute value makes links drawn leftwards count alike. A span of 200 gives 100; a span of
  // 60 gives 30, raised to 40.
  const double half = std::abs(l.linkPoints.last().x() - l.linkPoints.first().x()) / 2;
  return half >= 40 ? half : 40;
}

std::optional<DisplayItem> FlowLinkWidgetsPolicy::label(const QString &labelText, QPointF anchor, const LinkData &l,
                                                      double width, const BuildContext &context) {
  if (labelText.isEmpty()) return std::nullopt;
  DisplayItem item;
  item.box = labelBox(anchor, width);
  const QFont font = labelFont(1.0);
  // No more characters than pixels can show: a long label costs what fits.
  const qsizetype shown = qsizetype(std::min(width, 1e6)) + 1;
  // The clamp to 1e6 keeps the cast to an integer in range for a very wide link. Eliding uses the
  // same font as painting, so the result fits the box as drawn.
  const QString text = QFontMetricsF(font).elidedText(labelText.left(shown), Qt::ElideRight, width);
  const QColor colour = QColor::fromRgba(context.surface);
  item.paint = [text, font, colour](QPainter &p, QSizeF size) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(QPointF(), size), Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
  };
  // Only the text takes the tap.
  const QRectF textBox = QFontMetricsF(font).boundingRect(QRectF(QPointF(), item.box.size()),
                                                          Qt::AlignCenter | Qt::TextSingleLine, text);
  item.hit = [textBox](QPointF local) { return textBox.contains(local); };
  FlowPolicySet *set = &set_;
  const QString id = l.id;
  item.onTapUp = [set, id](const TapUpDetails &details) { set->onLinkTapUp(id, details); };
  return item;
}

std::vector<DisplayItem> FlowLinkWidgetsPolicy::showLinkOptions(QPointF anchor, const LinkData &l,
                                                              const BuildContext &context) {
  std::vector<DisplayItem> row;
  FlowPolicySet *set = &set_;
  const QString id = l.id;
  // Captures the anchor by reference and moves it 38 right after each button, so the order of the
  // calls is the order in the bar.
  auto button = [&](const char *tip, flow::Glyph glyph, std::function<void()> onPressed) {
    row.push_back(flow::OptionIcon::barButton(tip, glyph, std::move(onPressed), context).item(anchor, context));
    anchor.rx() += 26 + 12;
  };
  button("删除(Delete)", flow::Glyph::trash, [set, id] {
    // The link may have gone between drawing the bar and the press. After the removal the
    // selection is cleared, so it doesn't keep the id of a removed link.
    if (!set->canvasReader().model->getAllLinks().contains(id)) return;
    set->canvasWriter().model->removeLink(id);
    set->hideLinkOption();
  });
  if (!l.isFree()) return row;
  // Copying leaves the source unselected and without highlight; the final call also asks for the
  // refresh that closes the bar.
  button("复制(Ctrl+D)", flow::Glyph::copy, [set, id] {
    const auto source = set->canvasReader().model->getAllLinks().value(id);
    if (!source) return;
    set->duplicateLink(*source);
    set->hideLinkHighlight(id);
    set->hideLinkOption(true);
  });
  return row;
}

std::pair<DisplayItem, WidgetRequest> FlowLinkWidgetsPolicy::showTextOptions(QPointF anchor, const LinkData &l,
                                                                           double width,
                                                                           const BuildContext &context) const {
  const QRectF box = labelBox(anchor, width);
  DisplayItem item;
  item.box = box;
  // The frame is only painted; refusing every hit lets pointer input through to what lies below
  // it.
  item.hit = [](QPointF) { return false; };
  const QColor fill = QColor::fromRgba(context.onSecondary), shadow = QColor::fromRgba(context.shadow);
  item.paint = [fill, shadow](QPainter &p, QSizeF size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // One soft shadow of blur radius 6.
    for (int i = 3; i >= 1; --i) {
      QColor c = shadow;
      c.setAlphaF(shadow.alphaF() * 0.25);
      p.setBrush(c);
      // g runs 6, 4, 2, so the rim next to the box lies under three translucent layers and the
      // outermost under one, which makes the shadow fade outwards.
      const double g = 2.0 * i;
      p.drawRoundedRect(QRectF(QPointF(-g, -g), size + QSizeF(2 * g, 2 * g)), 6 + g, 6 + g);
    }
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(QPointF(), size), 6, 6);
    p.restore();
  };
  return {std::move(item), WidgetRequest{kTextKind, l.id, box, {}}};
}

DisplayItem FlowLinkWidgetsPolicy::linkLeftOptions(const LinkData &l, const BuildContext &context) {
  const flow::OptionIcon icon{context.onSecondary, 18, QStringLiteral("拖动"), flow::Glyph::square, context.surface, 18,
                              [] {}, false};
  // Half of the icon's size of 18 centres the handle on the first point.
  const QPointF topLeft = set_.canvasReader().state->toCanvasCoordinates(l.linkPoints.first()) - QPointF(9, 9);
  DisplayItem item = icon.item(topLeft, context);
  // A drag moves the link as a drag on the link itself does (canvas points).
  FlowPolicySet *set = &set_;
  const QString id = l.id;
  // Gesture points are local to the icon, so its corner is added back: with topLeft (91,41), a
  // local (9,9) becomes (100,50).
  item.onScaleStart = [set, id, topLeft](const ScaleStartDetails &d) {
    ScaleStartDetails onCanvas = d;
    onCanvas.localFocalPoint += topLeft;
    set->onLinkScaleStart(id, onCanvas);
  };
  item.onScaleUpdate = [set, id, topLeft](const ScaleUpdateDetails &d) {
    ScaleUpdateDetails onCanvas = d;
    onCanvas.localFocalPoint += topLeft;
    set->onLinkScaleUpdate(id, onCanvas);
  };
  item.onScaleEnd = [set](const ScaleEndDetails &) { set->onLinkScaleEnd(); };
  return item;
}

DisplayItem FlowLinkWidgetsPolicy::linkResizeCorner(const LinkData &l) {
  const QPointF f = l.linkPoints.first(), last = l.linkPoints.last();
  // Ends on one vertical resize diagonally with four points and up or down with two; other links
  // resize sideways. The same flags pick the cursor and go to resizeLink, so the two agree.
  const bool fourPoint = l.linkPoints.size() == 4 && f.x() == last.x();
  const bool vertical = !fourPoint && l.linkPoints.size() == 2 && f.x() == last.x();
  const Qt::CursorShape cursor = fourPoint ? Qt::SizeFDiagCursor : vertical ? Qt::SizeVerCursor : Qt::SizeHorCursor;
  DisplayItem item = flow::resizeCorner(set_.canvasReader().state->toCanvasCoordinates(last), cursor);
  // Shared by the three handlers, and by copies of the item, as the state of one drag. It is empty
  // outside a drag, so an update without a start does nothing.
  auto lastPoint = std::make_shared<std::optional<QPointF>>();
  FlowPolicySet *set = &set_;
  const QString id = l.id;
  item.onScaleStart = [lastPoint](const ScaleStartDetails &d) { *lastPoint = d.localFocalPoint; };
  item.onScaleUpdate = [set, id, lastPoint, fourPoint, vertical](const ScaleUpdateDetails &d) {
    if (!*lastPoint) return;
    // The step since the previous update, not since the start: pointer x 10, 14, 20 gives 4 and
    // then 6.
    const QPointF delta = d.localFocalPoint - **lastPoint;
    *lastPoint = d.localFocalPoint;
    set->canvasWriter().model->resizeLink(id, delta, fourPoint, vertical);
  };
  item.onScaleEnd = [lastPoint](const ScaleEndDetails &) { lastPoint->reset(); };
  return item;
}

DisplayItem FlowLinkWidgetsPolicy::linkHighlight(const LinkData &l, QRgb colour) const {
  double minX = l.linkPoints[0].x(), maxX = minX, minY = l.linkPoints[0].y(), maxY = minY;
  for (const QPointF &p : l.linkPoints) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  // A flat side counts as 4 thick so the frame never collapses. A level link from (0,0) to (200,0)
  // gets a frame of 208 x 12 starting from (-4,-6), which leaves the line in its middle.
  const double w = maxX - minX > 0 ? maxX - minX : 4, h = maxY - minY > 0 ? maxY - minY : 4;
  const QPointF at = set_.canvasReader().state->toCanvasCoordinates(QPointF(minX - 4, minY - 6));
  return frame_item::make(QRectF(at, QSizeF(w + 8, h + 8)), colour);
}

void FlowLinkWidgetsPolicy::onLinkFocusChange(bool hasFocus) { set_.componentWidgets().onFocusChange(hasFocus); }
