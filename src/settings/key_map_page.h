// The shortcut list of the route "/keymap": read-only, every text tool of the
// note editor with its shortcut and markdown form, then undo and redo. The
// lines are made once; a theme change recolours them in place.
#pragma once
#include "pages/page_scaffold.h"
#include "utils/tool_list.h"

#include <QList>

class KeyMapRow;
class QScrollArea;

namespace keymap {
// The tool list followed by "撤回" (Ctrl + Z) and "重做" (Ctrl + Shift + Z).
QList<tools::ToolEntry> entries();
}  // namespace keymap

class KeyMapPage : public PageScaffold {
  Q_OBJECT
public:
  KeyMapPage(const AppContext &context, bool isMobile, QWidget *parent = nullptr);
  bool isMobile() const { return isMobile_; }

  KeyMapRow *header() const { return header_; }
  const QList<KeyMapRow *> &rows() const { return rows_; }

protected:
  void applyTheme() override;

private:
  bool isMobile_;
  QScrollArea *scroll_ = nullptr;
  KeyMapRow *header_ = nullptr;
  QList<KeyMapRow *> rows_;
};
