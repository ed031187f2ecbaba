// Where the panels over the text layer go and what their entries say, as
// plain functions of the controller's state: the insert popup, the selection
// bar and the link bar are placed from a caret rectangle of the text layout,
// the vertical scroll offset and the note area's size. No panel is ever put
// left of or above the note area.
#pragma once
#include "utils/tool_list.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <optional>

namespace panel_places {

constexpr int kInsertWidth = 400;
constexpr int kInsertRowHeight = 44;
constexpr int kInsertMaxHeight = 420;
// The selection bar shows the entries from this index to the end.
constexpr int kSelectFirst = 21;

// The insert popup's top left: R.left + 50 while the box fits 70 before the
// right edge, else W − 430; T = R.top − S, T + 68 while the box fits 100
// above the bottom, else H − 460. Without a rectangle (40, 0).
QPoint insertPanel(const std::optional<QRectF> &rect, double scroll, double width, double height);
// The insert popup's height for n rows: n·40 + 4, at most 420.
int insertPanelHeight(int rows);
// The selection bar's top left: (R.left, R.top − S + 50); without one (0, 0).
QPoint selectBar(const std::optional<QRectF> &rect, double scroll);
// The link bar's top left: (R.left, R.top + 50 − S); without one (0, 0).
QPoint linkBar(const std::optional<QRectF> &rect, double scroll);
// The emoji panel's top left: (R.left + 20, R.top + 150 − S); without one (0, 0).
QPoint emojiPanel(const std::optional<QRectF> &rect, double scroll);

// The selection bar's tooltip of an entry: name（key | md）, or name（key+md）
// when either is "".
QString selectTooltip(const tools::ToolEntry &entry);
// The insert row's hint after the name: " ( ", key, [" | ", md,] " )".
QStringList insertHint(const tools::ToolEntry &entry);

// "note" for an address holding "korvane://", else "web".
QString linkKind(const QString &url);
// What the link bar shows for an address: the address, or "URL格式不合规".
QString linkText(const QString &url);

}  // namespace panel_places
