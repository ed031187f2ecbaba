// Readable failure messages for the diagram tests.
#pragma once
#include <QPointF>
#include <QString>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QPointF &p, std::ostream *os) { *os << '(' << p.x() << ", " << p.y() << ')'; }
