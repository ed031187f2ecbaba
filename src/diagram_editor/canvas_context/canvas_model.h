// The components and links of one diagram layer, in two hash maps by id; the
// only place they are added and removed. Keeps connection records in step
// with links and routes the links between flowchart components. A change
// notifier: the canvas view rebuilds when it notifies.
//
// A layer read from a stored text may hold damaged references (a link end, a
// connection record, a parent or child naming an absent record). They never
// block an edit: operations skip the absent record and do the rest. An id the
// caller names that is absent is an error thrown before anything changes.
#pragma once
#include "base/notifier.h"
#include "diagram_editor/canvas_context/diagram_data.h"
#include "diagram_editor/canvas_context/diagram_model_error.h"
#include "diagram_editor/utils/area_grid.h"

#include <QHash>
#include <QPointer>
#include <QSet>

class PolicySet;

namespace routing {
// Elbow routing between two flowchart components (see the .cpp): the sides
// are "left", "right", "top", "bottom"; none or "" lets the router choose.
QList<QPointF> flowLinkPoints(const ComponentData &source, const ComponentData &target,
                              const std::optional<QString> &endSide, const std::optional<QString> &startSide);
}  // namespace routing

class CanvasModel : public Notifier {
public:
  using ComponentMap = QHash<QString, std::shared_ptr<ComponentData>>;
  using LinkMap = QHash<QString, std::shared_ptr<LinkData>>;

  explicit CanvasModel(PolicySet *policySet = nullptr);

  PolicySet *policySet() const;
  const ComponentMap &components() const { return components_; }
  // A layer of this many components or more is large: the canvas builds and
  // enters it in slices, and the change loop writes it only after it changed.
  static constexpr qsizetype kManyComponents = 5000;
  bool isLarge() const { return components_.size() >= kManyComponents; }
  const LinkMap &links() const { return links_; }

  ComponentData &getComponent(const QString &id) const;  // DiagramModelError when absent
  LinkData &getLink(const QString &id) const;
  ComponentData *findComponent(const QString &id) const;  // nullptr when absent
  LinkData *findLink(const QString &id) const;

  // Puts it under its id (replacing one of the same id); notifies.
  QString addComponent(std::shared_ptr<ComponentData> component);
  // Removes the component's links, then the component: k links notify k + 2 times.
  void removeComponent(const QString &id);
  // Removes each link named by the component's records, in record order; notifies once more.
  void removeComponentConnections(const QString &id);
  // Empties both maps (and the lists of every component first); notifies. A
  // large layer's records are freed on a worker as they are (lists and all),
  // with their places, as when the model goes.
  void removeAllComponents();
  qint64 moveComponentToTheFront(const QString &id);
  qint64 moveComponentToTheBack(const QString &id);
  void setComponentZOrder(const QString &id, qint64 zOrder);

  // A "normal" link with a fresh UUID v4 id: records on both ends, elbow-routed
  // points; notifies; returns the id.
  QString connectTwoComponents(const QString &sourceId, const QString &targetId, const LinkStyle &style,
                               const std::optional<QString> &endPoint, const std::optional<QString> &startPoint);
  // A "free" link holding the given points; notifies; returns the id.
  QString addFreeLink(QList<QPointF> points, const LinkStyle &style);
  // Removes a link and, unless free, its records on the ends that exist; notifies.
  void removeLink(const QString &id);
  // Free links only; anything else (or an absent id) is ignored.
  void moveLink(const QString &id, QPointF offset);
  void resizeLink(const QString &id, QPointF delta, bool isFourPoint, bool isVertical);
  // Recomputes the points of every link of the component (records naming an
  // absent link or component are skipped), elbow-routed or, with isMindMap,
  // by the mind map's geometry between the link's two ends (points that would
  // not be finite are not taken); restyles the outgoing ones when a style is
  // given; notifies once.
  void updateLinks(const QString &componentId, bool isMindMap = false,
                   const std::optional<LinkStyle> &linkSty = std::nullopt);
  // The mind-map link points from the parent `source` to the child `target`;
  // the root's curve starts where the policy set's link attachment says.
  QList<QPointF> updateMindLink(const ComponentData &source, const ComponentData &target) const;
  // A "normal" link with a fresh UUID v4 id from whichever of the two lies
  // nearer the root (the first when their levels are equal), with the mind
  // map's points; an outgoing record on `firstId`, an incoming one on
  // `secondId`; notifies; returns the id. The parent and children lists are
  // the caller's.
  QString connectMindComponents(const QString &firstId, const QString &secondId, const LinkStyle &style);
  // Both lists sorted by id (UTF-16 code units).
  DiagramData getDiagram() const;
  // Counts the changes that put components in, take them out or restack
  // them: what their own notifications do not tell a view.
  quint64 restacks() const { return restacked_; }

  // Where the components of a layer read in one piece lie, by their boxes
  // widened by `kPlaceMargin` (layer coordinates): a view entering a large
  // layer finds those near what it shows without reading every record.
  struct Places : AreaGrid<ComponentData> {
    // The largest x and the largest y of the positions whose coordinates
    // are both finite; none without one.
    std::optional<QPointF> farthest;
    // The components at that x, and those at that y.
    QSet<const ComponentData *> atFarthestX, atFarthestY;
  };
  static constexpr double kPlaceMargin = 32;

  // Records read for a model, put under their ids where they were read (any
  // thread): a model that holds nothing takes them in one step.
  struct Keyed {
    ComponentMap components;
    LinkMap links;
    std::vector<std::shared_ptr<LinkData>> listened;  // links with listeners
    std::shared_ptr<RecordRelay> relay;
    std::shared_ptr<Places> places;  // when placed
    bool madeByJob = false;  // keyed off the window's thread (a note-read job)
  };
  static Keyed key(DiagramData data);
  // Gives the keyed components their places (any thread).
  static void place(Keyed &keyed);
  // The places of the components taken in one step, while neither the model
  // nor a component of it has notified since; null otherwise.
  std::shared_ptr<const Places> loadedPlaces() const { return untouched_ ? places_ : nullptr; }
  // The farthest position (as the places hold it) of the components taken in
  // one step, kept while no component is put in, taken out or restacked;
  // false when it is not known without walking every component (after such
  // a change, or once a component that held the largest x or y moved back).
  bool farthestKnown(std::optional<QPointF> &farthest) const;
  // The same places, finding every component near where it lies now (one
  // that notified since and left the cells it was kept in is kept in those
  // it lies in as well; their farthest position may be stale); null once
  // components were put in, taken out or restacked.
  std::shared_ptr<const Places> placesNear() const { return places_; }
  // Puts loaded records in: components silently, each link with listeners
  // with its own notification, then the model once. Replaces records of the
  // same id.
  void putLoaded(DiagramData data);
  void putLoaded(Keyed keyed);

  // Told when a component or a link put in this model notifies, after its
  // own listeners (one of the two is set): one listener for every record.
  using RecordListener = std::function<void(const ComponentData *component, const LinkData *link)>;
  Handle addRecordListener(RecordListener fn);
  void removeRecordListener(Handle h);
  // From the records (their relay).
  void recordNotified(const ComponentData *component, const LinkData *link);

  ~CanvasModel() override;

protected:
  // A change after the load leaves the places behind.
  void notified() const override {
    untouched_ = false;
    if (restacked_ == placedAt_) return;
    places_.reset();
    farthest_.reset();
  }

private:
  void adopt(ComponentData &c) const { c.relay_ = relay_; }
  std::shared_ptr<LinkData> adopted(std::shared_ptr<LinkData> l) const {
    l->relay_ = relay_;
    return l;
  }

  QPointer<PolicySet> policySet_;
  ComponentMap components_;
  LinkMap links_;
  std::shared_ptr<RecordRelay> relay_;
  // Relays of records put in by putLoaded(Keyed), told when the model goes.
  std::vector<std::shared_ptr<RecordRelay>> loadedRelays_;
  mutable std::shared_ptr<Places> places_;
  mutable bool untouched_ = false;  // no notification since places_ came
  // The records were taken in one step from a note-read job, which made them.
  bool recordsByJob_ = false;
  // The farthest position and the components holding it, kept through the
  // components' notifications since the places came.
  struct Farthest {
    std::optional<QPointF> at;
    QSet<const ComponentData *> atX, atY;
  };
  mutable std::optional<Farthest> farthest_;
  quint64 restacked_ = 0;
  quint64 placedAt_ = 0;  // restacked_ when places_ came
  void keepFarthest(const ComponentData &component);
  std::vector<std::pair<Handle, RecordListener>> recordListeners_;
  Handle nextRecordHandle_ = 0;
};
