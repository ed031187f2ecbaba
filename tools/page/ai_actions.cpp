/*
 * Puts a question into the AI box through real key events and turns the box's condition into JSON.
 * An empty result from the asking side means the keys were sent, not that an answer has arrived;
 * the busy flag tells that. Refusals come back as text and leave the box untouched.
 */
#include "ai_actions.h"

#include "editor/ai_assistant.h"
#include "note_page/ai_panel.h"
#include "note_page/note_page.h"
#include "page_actions.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>

namespace ai_actions {

std::optional<QString> ask(NotePage &page, QWindow *window, const QString &text) {
  AiPanel *panel = page.aiPanel();
  if (!panel || !panel->isVisibleTo(&page)) return QStringLiteral("--ask: no AI box open (Ctrl+Key_Y opens it)");
  if (panel->field()->isReadOnly()) return QStringLiteral("--ask: the AI box awaits an answer");
  panel->field()->setFocus(Qt::OtherFocusReason);
  // Key events go to the window, which hands them to the widget in focus, so typing any earlier
  // could put the question elsewhere.
  if (!page_actions::waitFor([&] { return panel->field()->hasFocus(); }, 2000))
    return QStringLiteral("--ask: the question field takes no focus");
  page_actions::typeText(window, text);
  QTest::keyClick(window, Qt::Key_Return);
  QCoreApplication::processEvents();
  return std::nullopt;
}

// Both pointers may be null: each entry is still written, as false or an empty string.
OJson state(const AiAssistant *ai, const NotePage *page) {
  const AiPanel *panel = page ? page->aiPanel() : nullptr;
  OJson out = OJson::object();
  out["open"] = ai && ai->isOpen();
  out["busy"] = ai && ai->isBusy();
  out["field"] = ai ? ai->field().text().toStdString() : std::string();
  out["hint"] = AiAssistant::hintText().toStdString();
  out["quota"] = panel ? panel->quota().toStdString() : std::string();
  return out;
}

}  // namespace ai_actions
