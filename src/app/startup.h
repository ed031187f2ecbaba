// Process start-up: device data, data folder, stored window size, window options.
#pragma once
#include <QSize>
#include <QString>

class QWidget;

namespace startup {
constexpr int kDefaultWidth = 1160;
constexpr int kDefaultHeight = 720;
constexpr int kMinWidth = 800;
constexpr int kMinHeight = 500;

// Resolves the data folder (file::localPath() is its one source from then on).
void initLocalPath();
// The window size stored by the last run, or 1160 x 720.
QSize storedWindowSize();
// Stores the integer parts of a logical size under "window_width"/"window_height".
void storeWindowSize(double width, double height);
// Whether the last run ended maximised ("window_maximized").
bool storedMaximized();
void storeMaximized(bool maximized);
// Shows the window as the last run left it: maximised, or at its stored size.
void showWindow(QWidget *window);
// Records dpr, logical size and type "Pc" of the window's screen.
void recordDevice(QWidget *window);
// Frameless, white, minimum 800 x 500, centred on its screen at the given size.
void applyWindowOptions(QWidget *window, QSize size);
}
