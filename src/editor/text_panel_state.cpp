/*
 * Keeps one optional rectangle per panel: setting it shows or moves the panel, resetting it hides
 * the panel. The methods here write their fields first and emit changed() last, so a slot reads
 * the finished state.
 */
#include "editor/text_panel_state.h"

#include <algorithm>

void TextPanelState::show(const QRectF &rect) {
  toolPanelRect_ = rect;
  toolPanelType_ = QStringLiteral("image");
  emit changed();
}

void TextPanelState::hide() {
  toolPanelRect_.reset();
  emit changed();
}

void TextPanelState::switchItem(int delta) {
  const QList<tools::ToolEntry> &list = toolList_;
  if (list.isEmpty()) return;
  // A highlighted type that is not in the list counts as index 0.
  int current = 0;
  for (int i = 0; i < list.size(); ++i)
    if (list[i].type == toolPanelType_) current = i;
  // With five tools, +1 from index 4 gives 5 and is cut back to 4; changed() is emitted even then.
  toolPanelType_ = list[std::clamp(current + delta, 0, int(list.size()) - 1)].type;
  emit changed();
}

QString TextPanelState::getCurrentKey(const QString &type) const {
  for (const tools::ToolEntry &e : toolList_)
    if (e.type == type) return e.key;
  return QString();
}

void TextPanelState::showSelect(const QRectF &rect) {
  selectRect_ = rect;
  emit changed();
}

void TextPanelState::hideSelect() {
  selectRect_.reset();
  emit changed();
}

void TextPanelState::showEmoji(const QRectF &rect) {
  emojiRect_ = rect;
  emit changed();
}

void TextPanelState::hideEmoji() {
  emojiRect_.reset();
  emit changed();
}

void TextPanelState::showLink(const QRectF &rect, const QString &text, std::optional<int> start,
                              std::optional<int> end) {
  linkRect_ = rect;
  linkText_ = text;
  // Offsets of an earlier link never stay behind for this one.
  linkStart_ = start;
  // An end without a start marks no range, so it is dropped.
  linkEnd_ = start ? end : std::nullopt;
  emit changed();
}

void TextPanelState::hideLink() {
  linkRect_.reset();
  linkText_.clear();
  linkStart_.reset();
  linkEnd_.reset();
  emit changed();
}
