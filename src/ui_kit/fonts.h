// Font families by name. "msyh" (the default family of the text and the
// themes) and "FangYuanTi" (code) are not shipped as files: they map to
// packaged CJK fonts with real bold faces through Qt's substitution table. Any other family is a
// downloaded file "<family>.ttf" in the data folder's "fonts" folder.
#pragma once
#include <QString>

namespace fonts {

inline const QString kDefaultFamily = QStringLiteral("msyh");
inline const QString kCodeFamily = QStringLiteral("FangYuanTi");

// Maps "msyh" and "FangYuanTi" onto installed families; safe to call again.
void installSubstitutions();

// The family the themes use for a chosen family: "msyh" as is; another family
// when "<dataPath>/fonts/<family>.ttf" exists and loads (it is then usable under
// its chosen name); otherwise "msyh". A file already loaded is loaded again only
// when it changed on disk.
QString chooseFamily(const QString &family, const QString &dataPath);

// The absolute path looked at for a downloaded family, or "" when the family
// cannot name a file.
QString fontFilePath(const QString &family, const QString &dataPath);

}  // namespace fonts
