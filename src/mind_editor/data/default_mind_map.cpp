/*
 * Builds a two-node diagram from constants, with new objects on each call, so callers can edit the
 * result freely. The parent relation is recorded several times: in the root's childrenIds, in the
 * branch's parent id, in a connection on each node and in the link's end ids. All of them have to
 * agree, so an id is changed only through the constants at the top.
 */
#include "mind_editor/data/default_mind_map.h"

#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_palette.h"

namespace default_mind_map {

DiagramData build() {
  const QString linkId = QStringLiteral("f8fbd4d6-60eb-4278-9d13-94bb732ece81");
  const QString rootId = QStringLiteral("111111");
  const QString branchId = QStringLiteral("222222");

  auto rootStyle = std::make_unique<MindComponentData>(0xFF000228, 0xFF000228, 0xFFFFFFFF, 0xFF000000, 0xFF000000, 3.0,
                                                       QStringLiteral("中心主题"), Alignment::center, 18.0,
                                                       QStringLiteral("dark"), true, true);
  auto root = std::make_shared<ComponentData>(std::move(rootStyle), QSizeF(165, 70), QSizeF(165, 70),
                                              QStringLiteral("round_rect"), 1, std::nullopt, QPointF(521.5, 363.0));
  root->id = rootId;
  root->direction = QStringLiteral("leftRight");
  root->zOrder = 1;
  root->childrenIds = {branchId};
  root->connections.push_back(ConnectionOut(linkId, branchId));

  auto branchStyle = std::make_unique<MindComponentData>(0xFFFC312A, 0xFFFC312A, 0xFFFFFFFF, 0xFFFDD6D7, 0xFFFC312A,
                                                         2.0, QStringLiteral("分支主题"), Alignment::center, 16.0,
                                                         QStringLiteral("dark"), false, true);
  auto branch = std::make_shared<ComponentData>(std::move(branchStyle), QSizeF(110, 45), QSizeF(110, 45),
                                                QStringLiteral("round_rect"), 2, rootId, QPointF(793.5, 375.5));
  branch->id = branchId;
  branch->zOrder = 2;
  branch->connections.push_back(ConnectionIn(linkId, rootId));

  const LinkStyle style = mind_palette::linkStyle(3.0, 0xFFFC312A);
  // The points follow from the node boxes and must move with them. The root's right edge is 521.5
  // + 165 = 686.5 and its middle 363 + 35 = 398; the branch starts at 793.5 with its middle at
  // 375.5 + 22.5 = 398. The bend lies a quarter of the 107 gap along.
  auto link = std::make_shared<LinkData>(linkId, QList<QPointF>{{686.5, 398.0}, {713.25, 398.0}, {793.5, 398.0}},
                                         style, std::nullopt, rootId, std::nullopt, branchId);

  DiagramData d;
  d.components = {root, branch};
  d.links = {link};
  return d;
}

}  // namespace default_mind_map
