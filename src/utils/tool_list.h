// The text tools of the insert panel and the shortcut page: 30 fixed entries
// in the order the panel lists them. Two entries may share a key ("clear" and
// "clearTxt" both use Ctrl + R).
#pragma once
#include <QList>
#include <QString>

namespace tools {

struct ToolEntry {
  QString type;  // the tool's identifier
  QString icon;  // resource path of the panel picture
  QString key;   // key name that runs it
  QString md;    // markdown hint, "" when none
  QString name;  // label shown to the user
  bool operator==(const ToolEntry &) const = default;
};

const QList<ToolEntry> &toolList();

}  // namespace tools
