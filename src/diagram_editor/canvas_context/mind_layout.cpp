/*
 * Lays out a mind map by moving the components of a canvas model and then having their links
 * recomputed. walk flattens a component and its descendants into a pre-order Tree and sums the
 * room each subtree needs; Placer goes through that array from the front, so a parent has its
 * final place before its children are set around it. The Tree holds plain pointers into the model,
 * so the components must outlive the pass. The functions in mind_geometry change nothing and
 * derive link ends and bends from the boxes of two nodes.
 */
#include "diagram_editor/canvas_context/mind_layout.h"

#include <QSet>
#include <cmath>

namespace {
bool finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

QLatin1StringView kRight("right"), kLeft("left"), kDown("down"), kLeftRight("leftRight");
}  // namespace

namespace mind_geometry {

// Takes the point's offset from the node's centre in units of the node's size and scales it onto
// the outline, with ±1 at the box edges. For a 100x50 node at (0,0) and the point (150,50) the
// offset is (1,0.5): a plain box divides by 1 and gives (1,0.5), a crystal divides by 1.5 and
// gives about (0.67,0.33). A zero size or a point at the centre gives (0,0).
QPointF linkEndpointAlignment(const ComponentData &node, QPointF point) {
  const double w = node.size.width(), h = node.size.height();
  if (!(w != 0) || !(h != 0)) return {0, 0};
  QPointF r = point - (node.position + QPointF(w / 2, h / 2));
  r = QPointF(r.x() / w, r.y() / h);
  const double ax = std::abs(r.x()), ay = std::abs(r.y());
  double d;
  const QString type = node.type.value_or(QString());
  if (type == QLatin1StringView("oval")) d = std::hypot(r.x(), r.y());
  else if (type == QLatin1StringView("crystal")) d = ax + ay;
  else d = ax >= ay ? ax : ay;
  if (!(d > 0) || !std::isfinite(d)) return {0, 0};
  const QPointF a = r / d;
  // The larger-of-two branch can pick a good ay while ax is NaN, so the quotient is checked again.
  return finite(a) ? a : QPointF(0, 0);
}

// The target's direction picks the sides to join: left edge to right edge, bottom to top, or right
// edge to left edge for everything else. The bends lie halfway between the two ends, which keeps
// each of the three pieces horizontal or vertical.
QList<QPointF> linkPoints(const ComponentData &source, const ComponentData &target, const AlignmentOf &alignment) {
  const QPointF s = source.position, t = target.position;
  const double sw = source.size.width(), sh = source.size.height();
  const double tw = target.size.width(), th = target.size.height();
  QPointF p, q;
  if (target.direction == kLeft) {
    p = s + QPointF(0, sh / 2);
    q = t + QPointF(tw, th / 2);
  } else if (target.direction == kDown) {
    p = s + QPointF(sw / 2, sh);
    q = t + QPointF(tw / 2, 0);
    const QPointF m = (p + q) / 2;
    return {p, {p.x(), m.y()}, {q.x(), m.y()}, q};
  } else {
    p = s + QPointF(sw, sh / 2);
    q = t + QPointF(0, th / 2);
  }
  // Children of a leve 1 node that spreads both ways get a three-point line from its outline
  // instead. The middle point lies a quarter of the way across and three quarters of the way down:
  // from (0,0) to (100,40) it is (25,30). Targets facing down have returned already.
  if (source.leve == 1 && source.direction == kLeftRight) {
    const QPointF start = s + source.getPointOnComponent(alignment(source, q));
    const QPointF m = (start + q) / 2;
    return {start, {(start.x() + m.x()) / 2, (q.y() + m.y()) / 2}, q};
  }
  const QPointF m = (p + q) / 2;
  return {p, {m.x(), p.y()}, {m.x(), q.y()}, q};
}

}  // namespace mind_geometry

namespace {
// A subtree as one walk sees it: every node once, in pre-order.
struct Tree {
  std::vector<ComponentData *> nodes;
  std::vector<std::vector<int>> kids;
  std::vector<double> height, width;
};

double heightSlot(const ComponentData &c) { return c.leve == 2 ? 64 : 36; }
double widthFloor(const ComponentData &c) { return c.leve == 2 ? 130 : 76; }
double ownWidth(const ComponentData &c) { return std::trunc(c.size.width()) + (c.leve == 2 ? 20 : 6); }

// The start's children are `first` when given. A child already taken or
// absent is skipped.
Tree walk(const CanvasModel &model, ComponentData &start, const QStringList *first) {
  Tree t;
  QSet<const ComponentData *> seen{&start};
  t.nodes.push_back(&start);
  t.kids.emplace_back();
  struct Frame {
    int index;
    QStringList children;
    qsizetype next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({0, first ? *first : start.childrenIds});
  while (!stack.empty()) {
    Frame &top = stack.back();
    if (top.next >= top.children.size()) {
      stack.pop_back();
      continue;
    }
    ComponentData *c = model.findComponent(top.children[top.next++]);
    if (!c || seen.contains(c)) continue;
    seen.insert(c);
    const int index = int(t.nodes.size());
    t.nodes.push_back(c);
    t.kids.emplace_back();
    // Must come before the push below, which may reallocate the stack and leave top dangling.
    t.kids[top.index].push_back(index);
    stack.push_back({index, c->childrenIds});
  }
  // Extents, children before parents; hidden children count nothing.
  const size_t n = t.nodes.size();
  t.height.assign(n, 0);
  t.width.assign(n, 0);
  // In pre-order a child's index is larger than its parent's, so going backwards finds the
  // children's extents ready.
  for (size_t i = n; i-- > 0;) {
    const ComponentData &c = *t.nodes[i];
    double h = 0, w = 0;
    for (int k : t.kids[i])
      if (t.nodes[k]->isShow == 1) {
        h += t.height[k];
        w += t.width[k];
      }
    if (t.kids[i].empty()) {
      h = heightSlot(c);
      w = ownWidth(c);
    }
    // Three visible leaves of leve 3 need 3 * 36 = 108, which exceeds the 64 of a leve 2 parent;
    // with all children hidden the sum is 0 and the floor holds.
    t.height[i] = std::max(heightSlot(c), h);
    t.width[i] = std::max(widthFloor(c), w);
  }
  return t;
}

double sum(const std::vector<double> &extent, const Tree &t, const std::vector<int> &kids, double floor) {
  double total = 0;
  for (int k : kids)
    if (t.nodes[k]->isShow == 1) total += extent[k];
  return std::max(floor, total);
}

// Takes the point and notifies when it is finite and new.
void moveTo(ComponentData &c, QPointF p) {
  // Qt compares points approximately, so a negligible difference neither moves the component nor
  // notifies.
  if (!finite(p) || p == c.position) return;
  c.position = p;
  c.notifyListeners();
}

class Placer {
public:
  explicit Placer(Tree &t) : t_(t), mode_(t.nodes.size()), reached_(t.nodes.size(), false) {}

  // The nodes whose links are to be recomputed, in pre-order.
  std::vector<int> run(std::optional<QString> startMode) {
    std::vector<int> linked;
    reached_[0] = true;
    mode_[0] = startMode.value_or(t_.nodes[0]->direction);
    for (size_t i = 0; i < t_.nodes.size(); ++i) {
      if (!reached_[i] || t_.kids[i].empty()) continue;
      place(int(i));
      linked.push_back(int(i));
    }
    return linked;
  }

private:
  // The side becomes both the stored direction and the mode by which this child places its own
  // children.
  void put(int k, QPointF p, QLatin1StringView side) {
    ComponentData &c = *t_.nodes[k];
    moveTo(c, p);
    c.direction = side;
    mode_[k] = side;
    reached_[k] = true;
  }

  void place(int i) {
    const ComponentData &n = *t_.nodes[i];
    const std::vector<int> &kids = t_.kids[i];
    QString m = mode_[i];
    // A leve 1 node goes by its own direction and ignores the mode passed in. Unless that is right
    // or down, fewer than four children go right and four or more are split.
    if (n.leve == 1) {
      if (n.direction == kRight) m = kRight;
      else if (n.direction == kDown) m = kDown;
      else m = kids.size() < 4 ? QString(kRight) : QString(kLeftRight);
    }
    const double x = n.position.x(), y = n.position.y(), w = n.size.width(), h = n.size.height();
    // A single child is centred on its parent by their real sizes, not by subtree extents. A leve
    // 2 child of 80x20 beside a 100x40 parent at (0,0) lands at (207,10).
    if (kids.size() == 1) {
      const int k = kids[0];
      const ComponentData &c = *t_.nodes[k];
      const double cw = c.size.width(), ch = c.size.height();
      if (m == kDown) put(k, {x + w / 2 - cw / 2, y + h + (c.leve == 2 ? 100 : 60)}, kDown);
      else if (m == kLeft) put(k, {x - (n.leve == 1 ? 107 : 66) - cw, y + h / 2 - ch / 2}, kLeft);
      else put(k, {x + w + (c.leve == 2 ? 107 : 66), y + h / 2 - ch / 2}, kRight);
      return;
    }
    if (m == kRight) {
      column(i, kids, true);
    } else if (m == kLeft) {
      column(i, kids, false);
    } else if (m == kDown) {
      row(i, kids);
    } else if (m == kLeftRight) {
      // The right side takes the odd child: five split into three and two, in list order.
      const size_t half = (kids.size() + 1) / 2;
      column(i, std::vector<int>(kids.begin(), kids.begin() + qsizetype(half)), true);
      column(i, std::vector<int>(kids.begin() + qsizetype(half), kids.end()), false);
    }
  }

  // Stacks the subtrees' slots around the parent's vertical centre and centres each child in its
  // slot. For a 40 high parent at y 0 with two leve 2 leaves 20 high, total is 128 and y0 is -44,
  // so the leaves go to y -22 and 42.
  void column(int i, const std::vector<int> &kids, bool right) {
    const ComponentData &n = *t_.nodes[i];
    const double total = sum(t_.height, t_, kids, heightSlot(n));
    const double y0 = n.position.y() + n.size.height() / 2 - total / 2;
    const double gap = n.leve == 1 ? 107 : (right ? 65.5 : 66);
    const double edge = right ? n.position.x() + n.size.width() + gap : n.position.x() - gap;
    double s = 0;
    for (int k : kids) {
      const ComponentData &c = *t_.nodes[k];
      const double h = t_.height[k];
      const double cy = y0 + s + h / 2 - c.size.height() / 2;
      put(k, {right ? edge : edge - c.size.width(), cy}, right ? kRight : kLeft);
      s += h;
    }
  }

  // The same scheme turned sideways, using subtree widths and one shared top edge below the
  // parent.
  void row(int i, const std::vector<int> &kids) {
    const ComponentData &n = *t_.nodes[i];
    const double total = sum(t_.width, t_, kids, widthFloor(n));
    const double x0 = n.position.x() + n.size.width() / 2 - total / 2;
    const double y0 = n.position.y() + n.size.height() + (n.leve == 1 ? 100 : 60);
    double s = 0;
    for (int k : kids) {
      const ComponentData &c = *t_.nodes[k];
      const double w = t_.width[k];
      put(k, {x0 + s + w / 2 - c.size.width() / 2, y0}, kDown);
      s += w;
    }
  }

  Tree &t_;
  std::vector<QString> mode_;
  std::vector<bool> reached_;
};
}  // namespace

void MindLayout::updateChildCompsPosition(const QString &id, const std::optional<QString> &mode) {
  Tree t = walk(model_, model_.getComponent(id), nullptr);
  const std::vector<int> linked = Placer(t).run(mode);
  // Children before parents; every position is final by now.
  QStringList ids;
  for (auto it = linked.rbegin(); it != linked.rend(); ++it) ids << t.nodes[*it]->id;
  // The ids were copied first, and each is looked up again because the model may change while
  // links are updated.
  for (const auto &n : ids)
    if (model_.findComponent(n)) model_.updateLinks(n, true);
}

// A given list replaces the component's direct children only; deeper levels still use their stored
// lists. The result is never below the component's own slot.
double MindLayout::getAllChildHeight(const QString &id, const std::optional<QStringList> &children) const {
  ComponentData &c = model_.getComponent(id);
  return walk(model_, c, children ? &*children : nullptr).height[0];
}

double MindLayout::getAllChildWidth(const QString &id, const std::optional<QStringList> &children) const {
  ComponentData &c = model_.getComponent(id);
  return walk(model_, c, children ? &*children : nullptr).width[0];
}

void MindLayout::autoMoveCompsPosition() {
  // Starting from 0 means only negative coordinates count.
  double mx = 0, my = 0;
  for (const auto &c : model_.components()) {
    if (std::isfinite(c->position.x())) mx = std::min(mx, c->position.x());
    if (std::isfinite(c->position.y())) my = std::min(my, c->position.y());
  }
  if (mx >= 0 && my >= 0) return;
  // Each axis shifts on its own: a leftmost x of -30 gives a shift of 130 and lands at 100, while
  // an axis without negatives stays put.
  const QPointF shift(mx < 0 ? -mx + 100 : 0, my < 0 ? -my + 100 : 0);
  const QStringList ids = model_.components().keys();
  for (const auto &id : ids) {
    ComponentData *c = model_.findComponent(id);
    if (!c) continue;
    moveTo(*c, c->position + shift);
    model_.updateLinks(id, true);
  }
}

// The shift must follow the placement, which can push children to negative coordinates.
void MindLayout::layOutFromRoot() {
  if (!model_.findComponent(kRootId)) return;
  updateChildCompsPosition(kRootId);
  autoMoveCompsPosition();
}
