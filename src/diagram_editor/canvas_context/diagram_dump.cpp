/*
 * Lists a layer as text, components first and then links, in the order the data holds them. The
 * component ids are gathered before either pass, so a link can be checked against the whole layer.
 * Local helpers give both passes the same quoting and number form.
 */
#include "diagram_editor/canvas_context/diagram_dump.h"

#include "base/json_number.h"
#include "utils/color_convert.h"

#include <QSet>

namespace diagram_dump {
namespace {
QString quoted(const QString &s) {
  QString out;
  layer_json::writeString(s, out);
  return out;
}
// An absent value prints as a bare null, while the text "null" prints with quotes, so the two stay
// apart.
QString optQuoted(const std::optional<QString> &s) { return s ? quoted(*s) : QStringLiteral("null"); }
QString num(double d) { return formatReal(d); }
QString pair(double a, double b, QChar sep) { return num(a) + sep + num(b); }
}  // namespace

QString dump(const DiagramData &data) {
  QString out;
  QSet<QString> ids;
  for (const auto &c : data.components) ids.insert(c->id);
  for (const auto &c : data.components) {
    QStringList children;
    for (const auto &ch : c->childrenIds) children << quoted(ch);
    QStringList conns;
    for (const auto &cn : c->connections)
      conns << (cn.isOut() ? QStringLiteral("out:") : QStringLiteral("in:")) + quoted(cn.connectionId()) + u':' +
                   quoted(cn.otherComponentId());
    // Hides the parameter of the same name until the loop body ends; the counts at the bottom use
    // the parameter again.
    QString data;
    // A component whose dynamic data fails to write is still listed, with the fault in place of
    // the data. Other kinds of exception leave dump.
    try {
      data = c->hasDynamicData() ? layer_json::write(c->dynamicData().toJson()) : QStringLiteral("none");
    } catch (const DiagramFormatError &e) {
      data = QStringLiteral("unwritable (") + e.message() + u')';
    }
    // The first arg call fills %1 to %5 in one pass; each single arg then takes the lowest marker
    // left (%6, %7, %8), so the calls must follow the numbering.
    out += QStringLiteral("component %1 type=%2 pos=%3 size=%4 min=%5 z=%6 leve=%7 show=%8 dir=%9 theme=%10 "
                          "parent=%11 children=[%12] connections=[%13] data=%14\n")
               .arg(quoted(c->id), optQuoted(c->type), pair(c->position.x(), c->position.y(), u','),
                    pair(c->size.width(), c->size.height(), u'x'), pair(c->minSize.width(), c->minSize.height(), u'x'))
               .arg(c->zOrder)
               .arg(c->leve)
               .arg(c->isShow)
               .arg(quoted(c->direction), quoted(c->theme), optQuoted(c->parentId), children.join(u','),
                    conns.join(u','), data);
  }
  for (const auto &l : data.links) {
    const LinkStyle &s = l->linkStyle;
    // A free link is not checked; for the others one absent end is enough.
    const bool missing =
        !l->isFree() && (!ids.contains(l->sourceComponentId) || !ids.contains(l->targetComponentId));
    out += QStringLiteral("link %1 type=%2 ends=%3->%4 sides=%5,%6 style=%7,%8,%9,")
               .arg(quoted(l->id), quoted(l->type), quoted(l->sourceComponentId), quoted(l->targetComponentId),
                    optQuoted(l->startPoint), optQuoted(l->endPoint), lineTypeText(s.lineType),
                    arrowTypeText(s.arrowType), arrowTypeText(s.backArrowType));
    out += QStringLiteral("size=%1,back_size=%2,width=%3,color=%4,label=%5 points=%6%7\n")
               .arg(num(s.arrowSize), num(s.backArrowSize), num(s.lineWidth), color_convert::colorToString(s.color),
                    quoted(s.labelText))
               .arg(l->linkPoints.size())
               .arg(missing ? QStringLiteral(" missing-end") : QString());
  }
  out += QStringLiteral("components %1 links %2\n").arg(data.components.size()).arg(data.links.size());
  return out;
}
}  // namespace diagram_dump
