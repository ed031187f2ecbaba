// korvane-page's AI box: "--ask TEXT" (the question typed into the open box's
// field as keys, then Enter) and the "ai" entry of the JSON line.
#pragma once
#include "base/json_util.h"

#include <QString>
#include <optional>

class AiAssistant;
class NotePage;
class QWindow;

namespace ai_actions {

// The field of the open AI box takes the focus, TEXT is typed into it key by
// key, then Enter is pressed. The error names what was missing (exit 2).
std::optional<QString> ask(NotePage &page, QWindow *window, const QString &text);

// {"open", "busy", "field", "hint", "quota"}: the box as the page shows it.
OJson state(const AiAssistant *ai, const NotePage *page);

}  // namespace ai_actions
