// korvane-shot's steps and dump of the drawing tools: the buttons that --bar
// finds after the top bar's own (the pen bar, the open shape picker, the
// canvas panel), --pick-color in the open colour dialog, --slider on the open
// width picker, and the "pen" and "canvasPanel" objects of the dump.
#pragma once
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class HomePage;
class DialogOverlay;
class QAbstractButton;
class QWidget;

namespace penshot {

// Parses one option; none when the key is not ours, else an error text or "".
std::optional<QString> parse(const QString &key, const QString &value);

// The pen bar's, the shape picker's and the canvas panel's buttons shown, in that order.
QList<QAbstractButton *> buttons(HomePage *home);
// Whether the layer is the colour dialog (which --bar leaves open).
bool isColorDialog(QWidget *layer);

// Runs one parsed step through real input events; an error text (nothing to
// act on) or "".
QString run(HomePage *home, DialogOverlay *overlay, const QString &key, const QString &value);

// The "pen" object of the dump (null without an open note) and "canvasPanel".
QJsonValue penJson(HomePage *home);
QJsonValue canvasPanelJson(HomePage *home);

}  // namespace penshot
