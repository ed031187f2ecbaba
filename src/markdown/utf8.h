// UTF-8 in and out of the markdown tools in one pass each. Well-formed text converts directly;
// anything else goes through Qt's codec, so the results are always Qt's.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace markdown {

// The same text as QString::fromUtf8(bytes).
QString fromUtf8(QByteArrayView bytes);
// The same bytes as text.toUtf8().
QByteArray toUtf8(QStringView text);

}  // namespace markdown
