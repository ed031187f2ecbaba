// The preferences store: small typed values kept between runs
// (window size, the signed-in user's data). Backed by QSettings in the
// user's configuration folder.
#pragma once
#include <QString>
#include <QVariant>
#include <optional>

namespace preferences {
std::optional<int> getInt(const QString &key);
std::optional<QString> getString(const QString &key);
std::optional<bool> getBool(const QString &key);
void setInt(const QString &key, int value);
void setString(const QString &key, const QString &value);
void setBool(const QString &key, bool value);
void remove(const QString &key);
void sync();
}
