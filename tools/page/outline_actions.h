// korvane-page's outline under the find bar:
//   --tap outline:N   a click on the N-th row (from 1) of the outline, scrolled
//                     into view first as a user scrolls the list; exits 2 while
//                     the side column is closed or without such a row
// and the JSON line's `panels.outline`: [{text, indent, size}] per row (the
// text as drawn, cut with an ellipsis; the left padding and the font size in
// pixels), null while the side column is closed.
#pragma once
#include "base/json_util.h"

#include <QString>
#include <optional>

class NotePage;

namespace outline_actions {

std::optional<QString> tap(NotePage *page, const QString &row);
OJson rows(NotePage *page);

}  // namespace outline_actions
