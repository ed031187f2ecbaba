// TextPanelState: the panels the note page lays over its text layer, as a
// model the page owns (NotePageInterface::panelState()): whether the insert
// panel, the selection bar, the emoji panel and the link bar are shown and
// at which line rectangle (text layout coordinates); the insert panel's
// highlighted tool and list offset; the link bar's address and the link's
// offsets in its node. The key dispatch, the taps and the commands change it;
// changed() tells the page's panels (the list offset excepted: the panel
// animates it itself).
#pragma once
#include "utils/tool_list.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <optional>

class TextPanelState : public QObject {
  Q_OBJECT
public:
  // Over the insert panel's tool list (tools::toolList()).
  explicit TextPanelState(QList<tools::ToolEntry> toolList = tools::toolList(), QObject *parent = nullptr)
      : QObject(parent), toolList_(std::move(toolList)) {}

  // The insert panel at a line; its highlight starts at "image".
  void show(const QRectF &rect);
  void hide();
  // Moves the highlight through the tool list, stopping at its ends.
  void switchItem(int delta);
  // The key of a tool of the list (its first entry of that type); "" for none.
  QString getCurrentKey(const QString &type) const;
  void setToolPanelOffset(double offset) { toolPanelOffset_ = offset; }
  void showSelect(const QRectF &rect);
  void hideSelect();
  void showEmoji(const QRectF &rect);
  void hideEmoji();
  // Without start and end the link offsets are cleared.
  void showLink(const QRectF &rect, const QString &text, std::optional<int> start = std::nullopt,
                std::optional<int> end = std::nullopt);
  void hideLink();

  bool isShowToolPanel() const { return toolPanelRect_.has_value(); }
  bool isShowSelect() const { return selectRect_.has_value(); }
  bool isShowEmoji() const { return emojiRect_.has_value(); }
  bool isShowLink() const { return linkRect_.has_value(); }
  const std::optional<QRectF> &toolPanelRect() const { return toolPanelRect_; }
  const std::optional<QRectF> &selectRect() const { return selectRect_; }
  const std::optional<QRectF> &emojiRect() const { return emojiRect_; }
  const std::optional<QRectF> &linkRect() const { return linkRect_; }
  const QString &toolPanelType() const { return toolPanelType_; }
  double toolPanelOffset() const { return toolPanelOffset_; }
  const QString &linkText() const { return linkText_; }
  const std::optional<int> &linkStart() const { return linkStart_; }
  const std::optional<int> &linkEnd() const { return linkEnd_; }
  const QList<tools::ToolEntry> &toolList() const { return toolList_; }

signals:
  // A panel was shown, hidden or moved, the highlight or the link changed.
  void changed();

private:
  friend struct TextPanelStateTesting;
  QList<tools::ToolEntry> toolList_;
  std::optional<QRectF> toolPanelRect_, selectRect_, emojiRect_, linkRect_;
  QString toolPanelType_ = QStringLiteral("image");
  double toolPanelOffset_ = 0.0;
  QString linkText_;
  std::optional<int> linkStart_, linkEnd_;
};
