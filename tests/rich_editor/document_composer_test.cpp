/*
 * Checks when DocumentComposer tells its listeners about changes to the selection and the style
 * preferences, and that EditContext asks for the layout anew each time. Counters raised inside the
 * listeners separate silent calls from announced ones.
 */
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/edit_context.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

TEST(DocumentComposer, SelectionNotifiesOncePerChange) {
  DocumentComposer composer;
  int composerCalls = 0, valueCalls = 0;
  QStringList order;
  composer.addListener([&] {
    ++composerCalls;
    order << "composer";
  });
  composer.selectionValue().addListener([&] {
    ++valueCalls;
    order << "value";
  });
  // Clearing when nothing is selected is no change, so nobody is told.
  composer.clearSelection();
  EXPECT_EQ(composerCalls, 0);
  const auto s = caret(textPos("a", 1));
  composer.setSelection(s);
  // An equal selection in a new object is no change either; selections are compared by value.
  composer.setSelection(caret(textPos("a", 1)));
  EXPECT_EQ(composerCalls, 1);
  EXPECT_EQ(valueCalls, 1);
  EXPECT_EQ(order, QStringList({"value", "composer"}));
  EXPECT_EQ(composer.selectionValue().value(), s);
  composer.clearSelection();
  EXPECT_EQ(composerCalls, 2);
  EXPECT_FALSE(composer.selection());
}

TEST(DocumentComposer, PreferencesNotifyThroughTheComposer) {
  DocumentComposer composer;
  int calls = 0;
  composer.addListener([&] { ++calls; });
  auto &prefs = composer.composerPreferences();
  // Unlike the selection, the styles notify even when there was nothing to clear.
  prefs.clearStyles();
  EXPECT_EQ(calls, 1);
  prefs.addStyles({boldAttribution});
  // Each style flips on its own: bold goes out and italics comes in, with one notification for the
  // call.
  prefs.toggleStyles({boldAttribution, italicsAttribution});
  EXPECT_EQ(prefs.styles(), AttributionSet({italicsAttribution}));
  prefs.toggleStyles({boldAttribution});
  prefs.toggleStyles({boldAttribution});
  EXPECT_EQ(prefs.styles(), AttributionSet({italicsAttribution}));
  EXPECT_EQ(calls, 5);
}

TEST(EditContext, ResolvesTheLayoutOnEveryUse) {
  DocumentEditor editor(std::make_shared<MutableDocument>());
  DocumentComposer composer;
  int resolved = 0;
  EditContext context(&editor, [&]() -> DocumentLayout * {
    ++resolved;
    return nullptr;
  }, &composer, nullptr);
  context.documentLayout();
  context.documentLayout();
  EXPECT_EQ(resolved, 2);
  // 36 characters is a UUID written with hyphens and without braces.
  EXPECT_EQ(DocumentEditor::createNodeId().size(), 36);
  EXPECT_NE(DocumentEditor::createNodeId(), DocumentEditor::createNodeId());
}
