/*
 * Places the layout column inside the widget and passes paint, size and scroll requests between
 * the layout and the host. A resize or a new maximum width runs placeLayout(), which gives the
 * layout its origin and width; a changed height comes back through the callback set in the
 * constructor and goes out as contentHeightChanged. Scrolling is left to the host, and without one
 * the view counts as wholly visible and does not move.
 */
#include "rich_editor/view/editor_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace {
constexpr qreal kMinLayoutWidth = 200;
}

EditorView::EditorView(QWidget *parent) : QWidget(parent), layout_(this) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  layout_.setRepaintCallback([this](const QRectF &r) { update(r.toAlignedRect().intersected(rect())); });
  // Rows above the visible part that take their real height scroll the host by the difference.
  layout_.setAnchor([this] { return visibleRect().top() - layout_.origin().y(); }, [this](qreal dy) { scrollBy(dy); });
  // Heights are rounded up, here as in contentHeight(), so a height of 100.2 gives 101 and the
  // last pixel row is not cut off.
  layout_.setHeightChangedCallback([this](qreal h) {
    updateGeometry();
    emit contentHeightChanged(int(std::ceil(h)));
  });
  placeLayout();
}

EditorView::~EditorView() = default;

void EditorView::setTheme(const EditorTheme &theme) {
  layout_.setTheme(theme);
  // The blocks that are widgets (tables, fields) paint from the palette: on
  // the dark page they take its colours; the light page keeps the inherited one.
  QPalette pal;
  // For a light theme the palette stays without any role set, so setPalette() below drops earlier
  // dark colours and the widget inherits again.
  if (theme.dark) {
    const QColor text = theme.bodyMedium ? theme.bodyMedium->color : QColor(Qt::white);
    for (auto role : {QPalette::Window, QPalette::Base}) pal.setColor(role, theme.pageBackground);
    pal.setColor(QPalette::AlternateBase, theme.pageBackground.lighter(140));
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) pal.setColor(role, text);
    pal.setColor(QPalette::Button, theme.pageBackground.lighter(140));
    // Cell borders and tools: at least 3:1 on the page.
    pal.setColor(QPalette::Mid, QColor::fromRgba(0xFF6E6E6E));
    pal.setColor(QPalette::Highlight, QColor::fromRgba(0xFF448AFF));
  }
  setPalette(pal);
  update();
}

void EditorView::setMaxWidth(qreal width) {
  maxWidth_ = width;
  placeLayout();
}

void EditorView::placeLayout() {
  // A view 1200 wide with a maximum of 900 gets a column of 900 at x 150; one 150 wide gets 200 at
  // x 0 and is cut at the right. The inner max keeps the upper bound from falling below the lower
  // one, which std::clamp requires.
  const qreal w = std::clamp(qreal(width()), kMinLayoutWidth, std::max(kMinLayoutWidth, maxWidth_));
  const qreal x = std::max<qreal>(0, (width() - w) / 2);
  layout_.setGeometry(QPointF(x, 0), w);
}

void EditorView::setScrollHost(QObject *context, EditorScrollHost host) {
  // A QPointer, so it turns null when the context dies and the callbacks, which may capture it,
  // are no longer called.
  hostContext_ = context;
  host_ = context ? std::move(host) : EditorScrollHost{};
}

QRectF EditorView::visibleRect() const {
  if (hostContext_ && host_.visibleRect) return host_.visibleRect();
  return QRectF(rect());
}

qreal EditorView::scrollBy(qreal dy) {
  if (!hostContext_ || !host_.scrollBy || dy == 0) return 0;
  return host_.scrollBy(dy);
}

int EditorView::contentHeight() const { return int(std::ceil(layout_.contentHeight())); }

QSize EditorView::sizeHint() const { return QSize(int(maxWidth_), contentHeight()); }

int EditorView::heightForWidth(int) const { return contentHeight(); }

void EditorView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeLayout();
}

void EditorView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(layout_.origin());
  // The painter now works in layout coordinates, so the exposed rectangle is shifted the opposite
  // way to match.
  layout_.paint(painter, QRectF(event->rect()).translated(-layout_.origin()));
}
