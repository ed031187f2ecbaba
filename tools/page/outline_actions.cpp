/*
 * Clicks a row of the note page's outline through real window input and reports the rows as JSON,
 * both going through the same outline view and its model, with rows counted from 1 outside and
 * from 0 in the model.
 */
#include "outline_actions.h"

#include "editor/outline_model.h"
#include "note_page/note_page.h"
#include "note_page/outline_view_note.h"

#include <QCoreApplication>
#include <QListView>
#include <QTest>
#include <QWindow>

namespace outline_actions {

std::optional<QString> tap(NotePage *page, const QString &row) {
  bool ok = false;
  const int n = row.toInt(&ok);
  if (!ok || n < 1) return QStringLiteral("--tap outline:N takes a row number from 1, not %1").arg(row);
  OutlineViewNote *outline = page->outlineView();
  if (!outline || !outline->isVisible()) return QStringLiteral("the outline is not shown");
  if (n > outline->model()->rowCount()) return QStringLiteral("the outline shows no row %1").arg(n);
  outline->list()->scrollTo(outline->model()->index(n - 1));
  // The scroll has to take effect first, since rowRect gives the row's present place.
  QCoreApplication::processEvents();
  const QRect box = outline->rowRect(n - 1);
  if (box.isEmpty()) return QStringLiteral("the outline's row %1 is not in view").arg(n);
  QWindow *handle = outline->window()->windowHandle();
  if (!handle) return QStringLiteral("no window to click in");
  QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, outline->mapTo(outline->window(), box.center()));
  return std::nullopt;
}

OJson rows(NotePage *page) {
  OutlineViewNote *outline = page ? page->outlineView() : nullptr;
  // Asks only whether the outline is hidden within the page, so its rows are reported even while
  // the page itself is not on screen; tap needs isVisible, as it clicks.
  if (!outline || !outline->isVisibleTo(page)) return nullptr;
  OJson out = OJson::array();
  const OutlineModel &model = *outline->model();
  for (int i = 0; i < model.rowCount(); ++i) {
    OJson o = OJson::object();
    o["text"] = outline->shownText(i).toStdString();
    o["indent"] = model.index(i).data(OutlineModel::IndentRole).toInt();
    o["size"] = model.index(i).data(OutlineModel::FontSizeRole).toInt();
    out.push_back(o);
  }
  return out;
}

}  // namespace outline_actions
