// The styled runs of an attributed text for QTextLayout: the one part of the
// attributed text that needs QtGui, kept apart so that tools reading and
// writing markdown link QtCore alone.
#include "rich_editor/infrastructure/attributed_text.h"

#include "rich_editor/infrastructure/logging.h"

StyledText AttributedText::computeTextSpan(const StyleBuilder &styleBuilder) const {
  StyledText result;
  result.baseFormat = styleBuilder(AttributionSet());
  if (text_.isEmpty()) {
    qCDebug(lcAttributions) << "text is empty. Returning empty TextSpan.";
    return result;
  }
  try {
    QList<QTextLayout::FormatRange> formats;
    for (const auto &run : spans_.collapseSpans(int(text_.size()))) {
      QTextLayout::FormatRange r;
      r.start = run.start;
      r.length = run.end - run.start + 1;
      r.format = styleBuilder(run.attributions);
      formats.append(r);
    }
    result.text = text_;
    result.formats = formats;
    result.edit = edit_;
  } catch (const std::exception &e) {
    Q_UNUSED(e);
    qCWarning(lcAttributions) << "Could not compute the styled runs; the block shows no text";
  }
  return result;
}
