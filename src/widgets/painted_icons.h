// Small icons of the main window, drawn in a given colour.
#pragma once
#include <QColor>
#include <QIcon>

enum class PaintedIcon { noteNew, recycle, link, restore, deleteForever, progress };

QIcon paintedIcon(PaintedIcon kind, const QColor &color, int size = 20);
