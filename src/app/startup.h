// Process start-up: device data, data folder, stored window size, window options.
#pragma once
#include <QSize>
#include <QString>
#include <thread>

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

// Start-up work that needs no window, each part on a thread of its own while
// the window's thread connects to the display and builds the window:
// fontconfig's configuration and font list (otherwise read when the first
// text is measured) and the session bus (otherwise connected when the first
// widget tells the accessibility bridge of a change, and without a bus only
// after the bus launcher has failed).
class Warmup {
public:
  // Starts reading the font configuration: made before the application object.
  Warmup();
  ~Warmup() { join(); }
  Warmup(const Warmup &) = delete;
  Warmup &operator=(const Warmup &) = delete;
  // Waits for the font configuration: before the first widget.
  void waitFonts();
  // Starts the session bus's connection: after the application object.
  void connectBus();
  // Waits for both: before the application object goes.
  void join();

private:
  std::thread fonts_;
  std::thread bus_;
};
}
