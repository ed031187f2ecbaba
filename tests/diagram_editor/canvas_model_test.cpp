// The canvas model: routing, depth order, links and their records, and the
// notifications its callers count on.
#include "diagram_test_util.h"

#include "canvas_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>
#include <cmath>
#include <limits>

namespace {

using Points = QList<QPointF>;

// With no side given, the route depends on where the two centres lie. Both boxes are 100 by 60 and
// the source sits at the origin, so its side middles are right (100, 30), bottom (50, 60), left
// (0, 30) and top (50, 0), and the first expected point tells which side was chosen. Between
// opposite sides the bends lie halfway: from x = 100 to x = 200 they are at 150, as in the fourth
// case.
TEST(Routing, ChoosesSidesFromTheCentresAsymmetrically) {
  auto comp = [](QPointF pos) {
    auto c = std::make_unique<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1), QSizeF(100, 60),
                                             std::nullopt);
    c->position = pos;
    return c;
  };
  const struct {
    QPointF target;
    Points points;
  } cases[] = {
      {{300, 0}, {{100, 30}, {200, 30}, {200, 30}, {300, 30}}},    // right to left, collinear bends stay
      {{0, 200}, {{50, 60}, {50, 130}, {50, 130}, {50, 200}}},     // bottom to top
      {{200, 100}, {{50, 60}, {50, 130}, {200, 130}}},             // bottom to left: three points
      {{200, 49}, {{100, 30}, {150, 30}, {150, 79}, {200, 79}}},   // |dy| 49 < 50: right
      {{50, 300}, {{50, 60}, {50, 180}, {100, 180}, {100, 300}}},  // |dx| 50 < 100: top
      {{0, 0}, {{0, 30}, {50, 30}, {50, 0}}},                      // same centre: left to top
  };
  // The source stays put for all cases, so only the target's position decides the sides. The
  // comparison is exact, with no tolerance, and the target's coordinates name the failing case.
  const auto source = comp({0, 0});
  for (const auto &c : cases)
    EXPECT_EQ(routing::flowLinkPoints(*source, *comp(c.target), std::nullopt, std::nullopt), c.points)
        << c.target.x() << "," << c.target.y();
}

TEST(Routing, GivenAndUnknownSides) {
  auto comp = [](QPointF pos) {
    auto c = std::make_unique<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1), QSizeF(100, 60),
                                             std::nullopt);
    c->position = pos;
    return c;
  };
  // s lies to the right of t. With only the end side given, the line leaves s at its right middle
  // (400, 30), turns at x = (400 + 100) / 2 = 250 and comes back to t's right middle (100, 30).
  const auto s = comp({300, 0}), t = comp({0, 0});
  // A fixed start side stays when the target lies the other way.
  EXPECT_EQ(routing::flowLinkPoints(*s, *t, std::nullopt, QStringLiteral("right")),
            (Points{{400, 30}, {250, 30}, {250, 30}, {100, 30}}));
  // "" chooses like none; an unknown text is the top for its point and in neither pair.
  EXPECT_EQ(routing::flowLinkPoints(*s, *t, QString(), QString()), routing::flowLinkPoints(*s, *t, std::nullopt, std::nullopt));
  // The unknown text gives the start (350, 0), the top middle of s. As it pairs with no opposite
  // side, the route has a single bend, at the start's x and the end's y. Both tops lie at y = 0,
  // so the bend falls on the start itself.
  EXPECT_EQ(routing::flowLinkPoints(*s, *t, QStringLiteral("middle"), QStringLiteral("top")),
            (Points{{350, 0}, {350, 0}, {50, 0}}));
}

using Model = CanvasFixture;

// One call must leave three things in agreement: the link in the model, an outgoing record on the
// source and an incoming record on the target, both records carrying the link's id and the id of
// the other end.
TEST_F(Model, ConnectingWritesRecordsOnBothEndsAndRoutes) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString id = connect("a", "b");
  // The id is generated, so only its form can be checked: a version 4 UUID.
  EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
  const LinkData &l = model().getLink(id);
  EXPECT_EQ(l.type, QStringLiteral("normal"));
  EXPECT_EQ(l.linkPoints, (Points{{100, 30}, {200, 30}, {200, 30}, {300, 30}}));
  EXPECT_EQ(model().getComponent("a").connections, (std::vector<Connection>{ConnectionOut(id, "b")}));
  EXPECT_EQ(model().getComponent("b").connections, (std::vector<Connection>{ConnectionIn(id, "a")}));
  // The source exists and the target does not. The two checks after this show that the failed call
  // left nothing half done: still one link, and still one record on a.
  EXPECT_THROW(connect("a", "ghost"), DiagramModelError);
  EXPECT_EQ(model().links().size(), 1);
  EXPECT_EQ(model().getComponent("a").connections.size(), 1u);
}

// A component sent back gets the lowest depth minus one, here 3 - 1 = 2, and one brought forward
// gets the highest plus one, here 7 + 1 = 8.
TEST_F(Model, DepthOrderGrowsBeyondTheExtremes) {
  add("a", {0, 0}, {1, 1}, 3);
  add("b", {0, 0}, {1, 1}, 5);
  add("c", {0, 0}, {1, 1}, 7);
  EXPECT_EQ(model().moveComponentToTheBack("b"), 2);
  EXPECT_EQ(model().moveComponentToTheFront("c"), 8);
  // c is already in front, yet it is raised again from its own 8 to 9; being the topmost is no
  // special case.
  EXPECT_EQ(model().moveComponentToTheFront("c"), 9);
  EXPECT_THROW(model().moveComponentToTheFront("ghost"), DiagramModelError);
}

// x has three links, in both directions, so removing it notifies 3 + 2 = 5 times. The count is
// exact: fewer or more calls, for instance from batching the links, would fail here.
TEST_F(Model, RemovingAComponentRemovesItsLinksAndNotifiesKPlusTwo) {
  add("x", {0, 0});
  for (const char *o : {"p", "q", "r"}) add(o, {300, 300});
  connect("x", "p");
  connect("q", "x");
  connect("x", "r");
  // A link tied to no component has to survive the removal, which shows that links are picked by
  // their ends.
  const QString free = mw().addFreeLink({{0, 0}, {5, 5}}, style());
  EXPECT_EQ(count(model(), [&] { model().removeComponent("x"); }), 5);
  EXPECT_EQ(model().links().size(), 1);
  EXPECT_TRUE(model().links().contains(free));
  // The other ends must lose their records too, or they would name links that are no longer in the
  // model.
  for (const char *o : {"p", "q", "r"}) EXPECT_TRUE(model().getComponent(o).connections.empty());
  EXPECT_THROW(model().removeComponent("x"), DiagramModelError);
}

// Resizes each link by the same offset (10, 20) and checks which coordinates take it. A flat line
// takes only the x at its end, 200 to 210, and an upright one only the y, 120 to 140. With the
// four-point flag, x goes to the first and last points and y to the last two, so (0, 80) becomes
// (10, 100).
TEST_F(Model, FreeLinksMoveAndReshapeNormalLinksDoNot) {
  add("a", {0, 0});
  add("b", {300, 0});
  const QString normal = connect("a", "b");
  // A copy taken before any resize, so later checks compare against the route as it was first
  // made.
  const Points normalPoints = model().getLink(normal).linkPoints;
  const QString flat = mw().addFreeLink({{0, 64}, {200, 64}}, style());
  const QString upright = mw().addFreeLink({{60, 0}, {60, 120}}, style());
  const QString four = mw().addFreeLink({{0, 0}, {50, 0}, {50, 80}, {0, 80}}, style());
  // One point has no end to drag: the link stays as it is and nobody is notified.
  const QString single = mw().addFreeLink({{1, 1}}, style());
  const struct {
    QString id;
    bool four, vertical;
    Points expected;
    int notified;
  } cases[] = {
      {flat, false, false, {{0, 64}, {210, 64}}, 1},
      {upright, false, true, {{60, 0}, {60, 140}}, 1},
      {four, true, false, {{10, 0}, {50, 0}, {50, 100}, {10, 100}}, 1},
      {single, false, false, {{1, 1}}, 0},
      {normal, false, false, normalPoints, 0},
      {QStringLiteral("ghost"), false, false, {}, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(count(model(), [&] { mw().resizeLink(c.id, {10, 20}, c.four, c.vertical); }), c.notified);
    // The unknown id finds no link, so its empty expected list is not compared; for that case only
    // the count of zero matters.
    if (auto *l = model().findLink(c.id)) {
      EXPECT_EQ(l->linkPoints, c.expected);
    }
  }
  EXPECT_EQ(count(model(), [&] { mw().moveLink(normal, {5, 5}); }), 0);
  EXPECT_EQ(model().getLink(normal).linkPoints, normalPoints);
  // Moving shifts all points, starting from what the resize above left: (210, 64) plus (1, 2) is
  // (211, 66).
  mw().moveLink(flat, {1, 2});
  EXPECT_EQ(model().getLink(flat).linkPoints, (Points{{1, 66}, {211, 66}}));
  EXPECT_NO_THROW(mw().moveLink("ghost", {1, 1}));
}

// Three components and a link in each direction at a, so that a reroute or restyle reaching the
// incoming link would be seen.
TEST_F(Model, UpdateLinksReroutesAndRestylesOnlyOutgoingLinks) {
  add("a", {0, 0});
  add("b", {300, 0});
  add("c", {0, 300});
  const QString out = connect("a", "b");
  const QString in = connect("c", "a");
  // The position is assigned outside the counted call, so the one notification below belongs to
  // updateLinks. The centres are now (50, 130) and (350, 30); their heights differ by 100, too
  // much for a sideways start.
  model().getComponent("a").position = QPointF(0, 100);
  LinkStyle red = style();
  red.color = 0xFFFF0000;
  red.arrowSize = 99;
  EXPECT_EQ(count(model(), [&] { model().updateLinks("a", false, red); }), 1);
  EXPECT_EQ(model().getLink(out).linkPoints.first(), QPointF(50, 100));  // now leaves from the top
  EXPECT_EQ(model().getLink(out).linkStyle.color, 0xFFFF0000u);
  EXPECT_EQ(model().getLink(out).linkStyle.arrowSize, 5);  // sizes are not copied
  EXPECT_EQ(model().getLink(in).linkStyle.color, 0xFF000000u);
  // With the mind-map flag: the map's elbow from the parent's right side.
  model().getComponent("a").position = QPointF(500, 500);
  // The start stays on the right side although b now lies to the left. The line leaves at (600,
  // 530), turns at x = (600 + 300) / 2 = 450 and enters b at its left middle (300, 30).
  model().updateLinks("a", true);
  EXPECT_EQ(model().getLink(out).linkPoints, (Points{{600, 530}, {450, 530}, {450, 30}, {300, 30}}));
}

TEST_F(Model, RemoveAllEmptiesEverything) {
  add("a", {0, 0});
  add("b", {300, 0});
  // Gives a child id to a, so that the emptied list checked below was not empty to begin with.
  tie("a", "b");
  connect("a", "b");
  ComponentData &a = model().getComponent("a");  // kept alive by the map until removed
  // A second owner, so the reference a can still be read after the model has let go of the record.
  std::shared_ptr<ComponentData> keep = model().components().value("a");
  // One notification for the whole clearing, however many components and links go.
  EXPECT_EQ(count(model(), [&] { model().removeAllComponents(); }), 1);
  EXPECT_TRUE(model().components().isEmpty());
  EXPECT_TRUE(model().links().isEmpty());
  EXPECT_TRUE(a.childrenIds.isEmpty());
  EXPECT_TRUE(a.connections.empty());
}

// The order follows character codes and not the alphabet: digits come before capitals and capitals
// before small letters, so "B" precedes "a". Output in a fixed order does not depend on how the
// map stores its entries.
TEST_F(Model, GetDiagramSortsByIdWhateverTheInsertionOrder) {
  for (const char *id : {"b2", "a", "111111", "B", "222222"}) add(id, {0, 0});
  QStringList ids;
  for (const auto &c : model().getDiagram().components) ids << c->id;
  EXPECT_EQ(ids, (QStringList{"111111", "222222", "B", "a", "b2"}));
}

// One listener on the model hears a record of any origin notify: read and
// keyed elsewhere, loaded, added, or a link the model made; none once removed,
// and a record outliving its model notifies without it.
TEST_F(Model, OneRecordListenerHearsEveryRecordPutInTheModel) {
  auto record = [](const QString &id) {
    auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1), QSizeF(10, 10),
                                             std::nullopt);
    c->id = id;
    return c;
  };
  DiagramData keyed, loaded;
  keyed.components.push_back(record("keyed"));
  loaded.components.push_back(record("loaded"));
  // Two ways in: a diagram keyed beforehand, and a plain one that the model keys itself. The
  // second call adds to the first, as both records are looked up below.
  model().putLoaded(CanvasModel::key(std::move(keyed)));
  model().putLoaded(std::move(loaded));
  add("added", {0, 0});
  const QString free = mw().addFreeLink({{0, 0}, {50, 0}}, style());
  QStringList heard;
  // The listener gets a component or a link; a null component means that the link pointer is the
  // one to read. The link's generated id is replaced by a fixed word so that the list can be
  // compared.
  const auto h = model().addRecordListener([&](const ComponentData *c, const LinkData *l) {
    heard << (c ? c->id : QStringLiteral("link ") + (l->id == free ? QStringLiteral("free") : l->id));
  });
  for (const char *id : {"keyed", "loaded", "added"}) model().getComponent(id).move({1, 0});
  model().getLink(free).updateLinkStyle(style());
  EXPECT_EQ(heard, (QStringList{"keyed", "loaded", "added", "link free"}));
  model().removeRecordListener(h);
  // The listener is gone, so the list must stay at four entries though the record itself still
  // notifies.
  model().getComponent("added").notifyListeners();
  EXPECT_EQ(heard.size(), 4);

  // Declared outside the inner scope so that the record lives on after its model, context and
  // policy set are destroyed at the closing brace.
  std::shared_ptr<ComponentData> kept;
  {
    FlowPolicySet otherPolicy;
    DiagramEditorContext other(otherPolicy);
    DiagramData d;
    d.components.push_back(record("gone with its model"));
    other.canvasModel().putLoaded(CanvasModel::key(std::move(d)));
    kept = other.canvasModel().components().value("gone with its model");
    other.canvasModel().addRecordListener([&](const ComponentData *, const LinkData *) { heard << "other"; });
  }
  // Were the destroyed model still hooked to the record, this would add "other" to the list or
  // reach into freed memory.
  kept->move({1, 1});
  EXPECT_EQ(heard.size(), 4);
}

// The places of a layer read in one piece hold the largest x and y of the
// positions both of whose coordinates are finite, each on its own.
TEST(LoadedPlaces, HoldTheFarthestFinitePosition) {
  // The largest x and the largest y may come from different components: (10, -3) and (-2, 40.25)
  // give (10, 40.25). One coordinate that is not finite drops the whole position, so the 900
  // beside an infinite x does not count.
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  const struct {
    const char *name;
    QList<QPointF> positions;
    std::optional<QPointF> farthest;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"one", {{-5.5, -7}}, QPointF(-5.5, -7)},
      {"each coordinate its own", {{10, -3}, {-2, 40.25}, {3, 3}}, QPointF(10, 40.25)},
      {"not finite left out", {{inf, 900}, {1, nan}, {4, 5}}, QPointF(4, 5)},
      {"only not finite", {{-inf, 0}}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DiagramData d;
    for (const QPointF &p : c.positions) {
      auto r = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1),
                                               QSizeF(10, 10), std::nullopt);
      r->position = p;
      d.components.push_back(std::move(r));
    }
    CanvasModel::Keyed keyed = CanvasModel::key(std::move(d));
    CanvasModel::place(keyed);
    // The places exist even for an empty layer; only their farthest position is then without a
    // value.
    ASSERT_TRUE(keyed.places);
    EXPECT_EQ(keyed.places->farthest, c.farthest);
  }
}

// The farthest position of a layer read in one piece is kept while its
// components move: raised by one moved beyond it, known while another still
// holds its x and its y, and left to a walk once the last one holding either
// moved back, or when the model itself notified.
TEST(LoadedPlaces, KeepTheFarthestPositionWhileComponentsMove) {
  // Records 0 to 3 start at (0, 0), (100, 10), (100, 50) and (20, 50), so the farthest position is
  // (100, 50), with x held by 1 and 2 and y by 2 and 3. Moving 2 away leaves one holder of each
  // and the answer stands; moving 1 and 2 off x = 100 leaves none.
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *name;
    QList<std::pair<int, QPointF>> moves;  // component, to
    bool known;
  } cases[] = {
      {"moved within", {{0, {50, 20}}}, true},
      {"moved beyond", {{0, {300, 60}}}, true},
      {"beyond in one coordinate", {{3, {20, 90}}}, true},
      {"one of two holding x moved back", {{1, {10, 10}}}, true},
      {"one holding x and y moved back, others hold them", {{2, {10, 10}}}, true},
      {"both holding x moved back", {{1, {10, 10}}, {2, {10, 50}}}, false},
      {"one joined before the others left", {{0, {100, 0}}, {1, {0, 0}}, {2, {0, 50}}}, true},
      {"holders moved to no finite place", {{1, {inf, 0}}, {2, {0, inf}}}, false},
      {"the one beyond moved back", {{0, {300, 60}}, {0, {0, 0}}}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DiagramData d;
    std::vector<std::shared_ptr<ComponentData>> records;
    for (const QPointF p : {QPointF(0, 0), QPointF(100, 10), QPointF(100, 50), QPointF(20, 50)}) {
      auto r = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1),
                                               QSizeF(10, 10), std::nullopt);
      r->position = p;
      // Kept here as well as in the diagram, because the moves below go straight to the records
      // and the model learns of them only by notification.
      records.push_back(r);
      d.components.push_back(std::move(r));
    }
    CanvasModel::Keyed keyed = CanvasModel::key(std::move(d));
    CanvasModel::place(keyed);
    CanvasModel model;
    model.putLoaded(std::move(keyed));
    // A move takes an offset, so the target is turned into one from where the record lies now.
    // That matters when one record is moved twice, as in the last case.
    for (const auto &[i, to] : c.moves) records[size_t(i)]->move(to - records[size_t(i)]->position);
    // The same answer found the slow way, by going over the finite positions; value_or makes the
    // first of them its own starting value.
    std::optional<QPointF> walked;
    for (const auto &r : records)
      if (std::isfinite(r->position.x()) && std::isfinite(r->position.y()))
        walked = QPointF(std::max(walked.value_or(r->position).x(), r->position.x()),
                         std::max(walked.value_or(r->position).y(), r->position.y()));
    std::optional<QPointF> kept;
    // A false return means that the model cannot tell without a walk; the value is compared only
    // when it claims to know.
    ASSERT_EQ(model.farthestKnown(kept), c.known);
    if (c.known) {
      EXPECT_EQ(kept, walked);
    }
  }
  // A component put in (or taken out) leaves it to a walk.
  DiagramData d;
  d.components.push_back(std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1),
                                                         QSizeF(10, 10), std::nullopt));
  CanvasModel::Keyed keyed = CanvasModel::key(std::move(d));
  CanvasModel::place(keyed);
  CanvasModel model;
  model.putLoaded(std::move(keyed));
  std::optional<QPointF> kept;
  ASSERT_TRUE(model.farthestKnown(kept));
  // Even a diagram with nothing in it counts as a change of the set of components.
  model.putLoaded(DiagramData{});
  EXPECT_FALSE(model.farthestKnown(kept));
}

// The places stay whole while only links notify (joints shown and hidden);
// after a component's notification they still find it where it lies, moved
// within its cells or far away, until a component is restacked.
TEST(LoadedPlaces, StayThroughLinkNotificationsAndFindComponentsWhereverTheyMove) {
  // Two lookups with different lifetimes: loadedPlaces holds only while the components are just as
  // they were read, while placesNear goes on working after moves and ends when the depth order
  // changes.
  DiagramData d;
  auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1), QSizeF(10, 10),
                                           std::nullopt);
  d.components.push_back(c);
  auto l = std::make_shared<LinkData>(QStringLiteral("l"), QList<QPointF>{{0, 0}, {10, 10}}, LinkStyle(), std::nullopt,
                                      QString(), std::nullopt, QString(), QStringLiteral("free"));
  d.links.push_back(l);
  CanvasModel::Keyed keyed = CanvasModel::key(std::move(d));
  CanvasModel::place(keyed);
  CanvasModel model;
  model.putLoaded(std::move(keyed));
  ASSERT_TRUE(model.loadedPlaces());
  l->notifyListeners();
  EXPECT_TRUE(model.loadedPlaces());
  c->move({3, 0});
  EXPECT_FALSE(model.loadedPlaces());
  ASSERT_TRUE(model.placesNear());
  EXPECT_EQ(model.placesNear()->query({0, 0, 20, 20}), std::vector<ComponentData *>{c.get()});
  // Far outside the area the component was loaded in; the query around the new position must find
  // it there.
  c->move({5000, 0});
  ASSERT_TRUE(model.placesNear());
  EXPECT_EQ(model.placesNear()->query({4990, 0, 40, 20}), std::vector<ComponentData *>{c.get()});
  model.moveComponentToTheFront(c->id);
  EXPECT_FALSE(model.placesNear());
}

// A large model's records go on a worker; one still held elsewhere, and one
// still listened to (handed back to this thread), outlive it.
TEST(LargeModel, FreesItsRecordsOnAWorkerAndKeepsThoseStillHeld) {
  // Weak pointers watch the records without keeping them alive, so an expired one proves that its
  // record was freed.
  std::vector<std::weak_ptr<ComponentData>> records;
  std::shared_ptr<ComponentData> held;
  {
    CanvasModel model;
    DiagramData d;
    for (int i = 0; i < 6000; ++i) {
      auto c = std::make_shared<ComponentData>(std::make_unique<FlowComponentData>(1, 2, 3), QSizeF(1, 1),
                                               QSizeF(10, 10), std::nullopt);
      records.push_back(c);
      d.components.push_back(std::move(c));
    }
    held = d.components[17];
    // A listener ties this record to the thread that added it, so it cannot simply be dropped on a
    // worker.
    d.components[4000]->addListener([] {});
    model.putLoaded(CanvasModel::key(std::move(d)));
  }
  const QString id = held->id;
  // A generous limit, since the freeing runs beside this thread. The loop below must process
  // events, or what is handed back to this thread would never be released. It ends once one
  // record, the held one, is left.
  QDeadlineTimer deadline(30000);
  auto alive = [&] { return std::count_if(records.begin(), records.end(), [](const auto &w) { return !w.expired(); }); };
  while (alive() > 1 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(alive(), 1);
  EXPECT_FALSE(records[17].expired());
  EXPECT_EQ(held->id, id);
}

}  // namespace
