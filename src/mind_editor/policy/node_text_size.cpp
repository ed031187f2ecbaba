/*
 * Measures unwrapped text line by line with the font's metrics, so that nodes can be sized to it.
 */
#include "mind_editor/policy/node_text_size.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>
#include <cmath>

namespace node_text {

QSizeF boundingTextSize(const QString &text, double textSize, bool bold) {
  if (text.isEmpty()) return {0, 0};
  QFont font;
  // Qt needs a pixel size above zero, hence the floor of 1; fractions are rounded, so 13.5 becomes
  // 14.
  font.setPixelSize(std::max(1, int(std::lround(textSize))));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  const QFontMetricsF metrics(font);
  constexpr int kMaxLines = 29;
  double width = 0;
  int lines = 0;
  qsizetype start = 0;
  while (lines < kMaxLines) {
    qsizetype end = text.indexOf(u'\n', start);
    const QStringView line = QStringView(text).mid(start, end < 0 ? -1 : end - start);
    width = std::max(width, metrics.horizontalAdvance(line.toString()));
    ++lines;
    // The last line ends the loop after being counted, so "a" followed by a line break measures as
    // two lines.
    if (end < 0) break;
    start = end + 1;
  }
  return {width, lines * metrics.lineSpacing()};
}

}  // namespace node_text
