// The block kinds of the text layer and their traits (rich_editor/core/block_traits.h).
#include "rich_editor/core/block_traits.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/default_editor/table_node.h"

namespace {

// An unchecked cast: the node must really be a T. Callers keep to this by taking the traits from
// blockTraitsOf, which matches the node's own type name; calling one kind's traits with another
// kind's node is undefined behaviour.
template <typename T> const T &as(const DocumentNode &node) { return static_cast<const T &>(node); }
template <typename T> T &as(DocumentNode &node) { return static_cast<T &>(node); }

// The caret side of a kind that has isRight() and setIsRight().
template <typename T> void withCaretSide(BlockTraits &t) {
  t.isRight = [](const DocumentNode &n) { return as<T>(n).isRight(); };
  t.setIsRight = [](DocumentNode &n, bool right) { as<T>(n).setIsRight(right); };
}

// A picture or video source: the lower-cased source holds a picture name anywhere, a video
// extension after a dot, or the source holds "{Link}/".
bool isPictureOrVideo(const QString &source) {
  // Compared with the lower-cased source, so new entries must be lower case too. These carry no
  // dot and match anywhere in the source, whereas the video entries need theirs: "a/Clip.MP4"
  // matches ".mp4", "a/mp4-list" does not.
  static const char *const pictures[] = {"jpg", "jpeg", "png", "bmp", "webp", "gif", "tif", "tiff", "apng"};
  static const char *const videos[] = {".mp4", ".wmv", ".asf", ".asx", ".rm", ".rmvb", ".3gp",
                                       ".mov", ".avi", ".m4v", ".mkv", ".flv"};
  const QString lower = source.toLower();
  for (const char *p : pictures)
    if (lower.contains(QLatin1String(p))) return true;
  for (const char *v : videos)
    if (lower.contains(QLatin1String(v))) return true;
  // Tested on the source as given, since the marker has a capital letter that lower-casing would
  // lose.
  return source.contains(QLatin1String("{Link}/"));
}

// What a picture's alt text shows a reader: its caption (the text before the first "::" of
// "caption::size::alignment"), or, for the caption of a new block, the picture's file name.
QString shownCaption(const QString &alt, const QString &address) {
  // With no separator the whole alt text is the caption. "Cat::200::left" gives "Cat", while
  // "::200::left" gives an empty caption and falls through to the file name.
  const qsizetype separator = alt.indexOf(QLatin1String("::"));
  const QString caption = separator < 0 ? alt : alt.left(separator);
  if (!caption.isEmpty() && caption != QLatin1String("placeholder")) return caption;
  // The part after "||" is cut off first, so that a slash in it cannot be taken for the one before
  // the file name: "img/a.png||b/c" gives "img/a.png", then "a.png".
  return address.section(QLatin1String("||"), 0, 0).section(u'/', -1);
}

// Pictures and videos share this kind. The alt text is kept whole in the node, with its size and
// alignment parts; only exportedAlt shortens it to what a reader should see.
BlockTraits imageTraits() {
  BlockTraits t;
  t.typeName = QStringLiteral("ImageNode");
  // Null means that the source is not this kind's, which leaves it to a later kind in the list.
  // This is the one fromMedia here that can refuse.
  t.fromMedia = [](const QString &alt, const QString &source) -> DocumentNodePtr {
    return isPictureOrVideo(source) ? ImageNode::create(NodeId::fresh(), source, alt) : nullptr;
  };
  t.toMedia = [](const DocumentNode &n) { return MediaMarkdown{as<ImageNode>(n).altText(), as<ImageNode>(n).imageUrl()}; };
  t.exportedAlt = [](const DocumentNode &n) { return shownCaption(as<ImageNode>(n).altText(), as<ImageNode>(n).imageUrl()); };
  t.fields = [](const DocumentNode &n) {
    return QList<QPair<QString, QVariant>>{{QStringLiteral("imageUrl"), as<ImageNode>(n).imageUrl()},
                                           {QStringLiteral("altText"), as<ImageNode>(n).altText()}};
  };
  t.printed = [](const DocumentNode &n) {
    return PrintedBlock{.form = PrintedBlock::Form::picture, .source = as<ImageNode>(n).imageUrl(),
                        .alt = as<ImageNode>(n).altText()};
  };
  t.countsAsContent = true;
  withCaretSide<ImageNode>(t);
  // Unlike fromMedia, this does not look at the source: the caller has already chosen the kind.
  t.make = [](const QString &source, const QString &name) -> DocumentNodePtr {
    return ImageNode::create(DocumentEditor::createNodeId(), source, name);
  };
  return t;
}

// The kind for attachments. Its fromMedia accepts whatever source it is given, so it must be asked
// after the picture kind, or pictures would turn into files.
BlockTraits fileTraits() {
  BlockTraits t;
  t.typeName = QStringLiteral("FileNode");
  // Every source that is no picture's.
  t.fromMedia = [](const QString &alt, const QString &source) -> DocumentNodePtr {
    return FileNode::create(NodeId::fresh(), source, alt);
  };
  t.toMedia = [](const DocumentNode &n) { return MediaMarkdown{as<FileNode>(n).name(), as<FileNode>(n).src()}; };
  t.exportedAlt = [](const DocumentNode &n) { return as<FileNode>(n).name(); };
  t.fields = [](const DocumentNode &n) {
    return QList<QPair<QString, QVariant>>{{QStringLiteral("src"), as<FileNode>(n).src()},
                                           {QStringLiteral("name"), as<FileNode>(n).name()}};
  };
  // The printed form names only the card; neither source nor name is passed along.
  t.printed = [](const DocumentNode &) { return PrintedBlock{.form = PrintedBlock::Form::fileCard}; };
  t.countsAsContent = true;
  withCaretSide<FileNode>(t);
  t.make = [](const QString &source, const QString &name) -> DocumentNodePtr {
    return FileNode::create(DocumentEditor::createNodeId(), source, name);
  };
  return t;
}

// Tables set no media functions: they have no source and alt text to be written as. Code that goes
// through the kinds must therefore expect fromMedia and toMedia to be unset.
BlockTraits tableTraits() {
  BlockTraits t;
  t.typeName = QStringLiteral("TableNode");
  t.fields = [](const DocumentNode &n) {
    const auto &table = as<TableNode>(n);
    QVariantList rows;
    // Each row goes in as a single QVariant holding a string list, so the result stays a list of
    // rows instead of one flat list of cells.
    for (const QStringList &row : table.rows()) rows.append(row);
    QList<QPair<QString, QVariant>> fields{{QStringLiteral("rows"), rows}};
    // The alignment is optional in the node, and the field is left out when there is none. Readers
    // of the fields should look it up by name, since hasHeader comes second or third depending on
    // it.
    if (table.colAlign()) fields.append({QStringLiteral("colAlign"), *table.colAlign()});
    fields.append({QStringLiteral("hasHeader"), table.hasHeader()});
    return fields;
  };
  t.printed = [](const DocumentNode &n) {
    return PrintedBlock{.form = PrintedBlock::Form::table, .rows = as<TableNode>(n).rows(),
                        .colAlign = as<TableNode>(n).colAlign()};
  };
  t.countsAsContent = true;
  t.hasInputs = true;
  withCaretSide<TableNode>(t);
  // Three rows of three empty cells, no header row.
  t.make = [](const QString &, const QString &) -> DocumentNodePtr {
    return TableNode::create(DocumentEditor::createNodeId(), QList<QStringList>(3, QStringList(3, QString())));
  };
  return t;
}

// The plainest kind: it has no data of its own, so it sets no fields and no media functions. It
// also leaves the caret side functions and countsAsContent at their defaults, unlike the other
// three.
BlockTraits ruleTraits() {
  BlockTraits t;
  t.typeName = QStringLiteral("HorizontalRuleNode");
  t.printed = [](const DocumentNode &) { return PrintedBlock{.form = PrintedBlock::Form::rule}; };
  t.make = [](const QString &, const QString &) -> DocumentNodePtr {
    return HorizontalRuleNode::create(DocumentEditor::createNodeId());
  };
  return t;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so pointers to its
// entries, as the two lookups below return them, may be kept.
const QList<BlockTraits> &blockTraitsList() {
  // A picture's source before the file's, which takes every other.
  static const QList<BlockTraits> list{imageTraits(), fileTraits(), tableTraits(), ruleTraits()};
  return list;
}

// Returns null for a name that no kind here has, so the result must be checked before use.
const BlockTraits *blockTraitsNamed(QStringView typeName) {
  for (const BlockTraits &t : blockTraitsList())
    if (t.typeName == typeName) return &t;
  return nullptr;
}

const BlockTraits *blockTraitsOf(const DocumentNode &node) {
  // Block nodes are told by their binary positions. A text node is turned away here without a
  // search by name and gets null, just as a block of an unlisted kind does.
  if (!node.beginningPosition().isBinary()) return nullptr;
  return blockTraitsNamed(node.typeName());
}
