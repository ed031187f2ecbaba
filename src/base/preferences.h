// The preferences store: small typed values kept between runs
// (window size, the signed-in user's data). Backed by QSettings in the
// user's configuration folder, whose own folder is owner-only.
#pragma once
#include <QString>
#include <QVariant>
#include <optional>

namespace preferences {
std::optional<int> getInt(const QString &key);
// A whole number of any size (byte counts); a stored real or text is no number.
std::optional<qint64> getInt64(const QString &key);
std::optional<QString> getString(const QString &key);
std::optional<bool> getBool(const QString &key);
void setInt(const QString &key, int value);
void setString(const QString &key, const QString &value);
void setBool(const QString &key, bool value);
void setInt64(const QString &key, qint64 value);
void remove(const QString &key);
void sync();
// Writes the store and makes its file readable and writable by its owner
// alone (it may hold a login token); false when that failed.
bool syncPrivate();
// The file behind the store.
QString fileName();
}
