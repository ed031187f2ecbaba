// The centred column shared by the batch export and import pages: a bold
// first line, the explaining lines, a filled and an outlined button and the
// run's status line, 400 logical pixels wide and coloured from the theme.
#pragma once
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;
namespace apptheme {
struct AppTheme;
}

namespace transfer_column {

struct Parts {
  QVBoxLayout *lines = nullptr;  // add further widgets (below the status line)
  QPushButton *filled = nullptr, *outlined = nullptr;
  QLabel *status = nullptr;  // empty unless a run goes on
};
// Builds the column into `owner` (which gets a layout of its own).
Parts make(QWidget *owner, const QString &bold, const QStringList &lines, const QString &filled,
           const QString &outlined);
void applyTheme(const Parts &parts, const apptheme::AppTheme &theme);

}  // namespace transfer_column
