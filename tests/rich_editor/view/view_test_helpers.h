// A document shown in an offscreen editor view of a fixed width.
#pragma once
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/view/editor_view.h"
#include "rich_editor/default_editor/attributions.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"

#include <memory>

// A span is an attribution with its first and last offset, and the last one is included: 7 to 10
// in "second bold" marks the four letters of bold.
inline AttributedTextPtr styled(const QString &text, std::initializer_list<std::tuple<Attribution, int, int>> spans = {}) {
  auto t = AttributedText::create(text);
  for (const auto &[a, s, e] : spans) t->spans().addAttribution(a, s, e);
  return t;
}
inline ParagraphNodePtr para(const QString &id, const QString &text, QVariantMap metadata = {}) {
  return ParagraphNode::create(id, AttributedText::create(text), std::move(metadata));
}
// Metadata for para() that gives the paragraph a block type. The attribution is wrapped in a
// QVariant, the value type of the map.
inline QVariantMap blockType(const Attribution &a) { return {{ParagraphNode::blockTypeKey, QVariant::fromValue(a)}}; }
inline DocumentPosition textPos(const QString &id, int offset) { return {id, TextNodePosition(offset)}; }
inline DocumentSelection collapsedAt(const DocumentPosition &p) { return DocumentSelection::collapsed(p); }

// Sets the width before handing over the document, so the document is never laid out at another
// width. The view is declared last and so is destroyed before the fixture lets go of the document.
struct ViewFixture {
  explicit ViewFixture(QList<DocumentNodePtr> nodes, int width = 646) {
    document = std::make_shared<MutableDocument>(std::move(nodes));
    view = std::make_unique<EditorView>();
    view->setMaxWidth(width);
    view->resize(width, 800);
    view->setDocument(document);
  }
  DefaultDocumentLayout &layout() { return view->documentLayout(); }
  // Dereferences the result unchecked, as box() does, so the id must belong to a node the layout
  // knows.
  QRectF row(const QString &id) { return *layout().rowRect(id); }
  QRectF box(const QString &id) { return *layout().componentRectInLayout(id); }

  MutableDocumentPtr document;
  std::unique_ptr<EditorView> view;
};

// Takes the type before the id, the reverse of the ListItemNode constructor.
inline ListItemNodePtr item(ListItemType type, const QString &id, int indent, const QString &text = QStringLiteral("x"),
                            int index = 0) {
  return std::make_shared<ListItemNode>(id, type, AttributedText::create(text), indent, index);
}
