// Where the panels over the text layer go and what their entries say, as
// plain functions of the controller's state: each panel is placed from a caret
// rectangle R of the text layout (its left) and the same line in the page
// area's coordinates (its top and bottom). A panel goes below its line, or
// above it when there is no room below; it always lies inside the page area
// and above the room kept at the bottom for the canvas panel's round buttons.
#pragma once
#include "utils/tool_list.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

namespace panel_places {

constexpr int kInsertWidth = 400;
constexpr int kInsertRowHeight = 44;
constexpr int kInsertMaxHeight = 420;
// The selection bar shows the entries from this index to the end.
constexpr int kSelectFirst = 21;

// Height kept free at the bottom of the page area (the round buttons sit 20
// from the bottom and are 34 high), and the gap between a panel and its line
// (more than a panel's shadow margin, so no part of the panel's widget lies on the line).
constexpr int kButtonsRoom = 62;
constexpr int kLineGap = 10;

// A panel's box beside a line: the line's layout rectangle R, the line in the
// page area and the area's size.
struct Anchor {
  QRectF rect;
  QRectF line;
  QSize area;
};

// The top left of a box of `size` with its left at `left`, beside the line.
QPoint beside(const Anchor &a, double left, QSize size);
// The insert popup's left: R.left + 50 while the box fits 70 before the right
// edge, else W − 430. Without a rectangle (40, 0).
QPoint insertPanel(const std::optional<Anchor> &a, QSize size);
// The insert popup's height for n rows: n·40 + 4, at most 420.
int insertPanelHeight(int rows);
// The selection bar's and the link bar's left: R.left; without one (0, 0).
QPoint selectBar(const std::optional<Anchor> &a, QSize size);
QPoint linkBar(const std::optional<Anchor> &a, QSize size);
// The emoji panel's left: R.left + 20; without one (0, 0).
QPoint emojiPanel(const std::optional<Anchor> &a, QSize size);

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
