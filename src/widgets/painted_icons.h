// Small icons of the main window, drawn in a given colour.
#pragma once
#include <QColor>
#include <QIcon>

enum class PaintedIcon { noteNew, recycle, link, restore, deleteForever, progress };

QIcon paintedIcon(PaintedIcon kind, const QColor &color, int size = 20);

// A picture of the resources (":/assets/images/...") as a one-colour icon of
// `size` logical pixels: its shape filled with the colour. Cached.
QIcon tintedIcon(const QString &resource, const QColor &color, int size);
