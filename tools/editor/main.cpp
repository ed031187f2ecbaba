// Developer tool: edits a markdown file in the text layer's editor, or renders
// it offscreen to a PNG.
//   korvane-editor FILE.md [--shot OUT.png] [--width W] [--height H]
#include "rich_editor/default_editor/horizontal_rule.h"
#include "rich_editor/default_editor/list_items.h"
#include "rich_editor/default_editor/paragraph.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/editor_view.h"
#include "rich_editor/view/rich_editor.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <cstdio>

namespace {
// A line-based reading of the common block forms, used until the store
// format's reader is available to tools.
MutableDocumentPtr readBlocks(const QString &markdown) {
  QList<DocumentNodePtr> nodes;
  auto text = [](const QString &s) { return AttributedText::create(s); };
  auto id = [] { return DocumentEditor::createNodeId(); };
  static const QRegularExpression header(QStringLiteral("^(#{1,6}) (.*)$"));
  static const QRegularExpression ordered(QStringLiteral("^( *)(\\d+)\\. (.*)$"));
  static const QRegularExpression bullet(QStringLiteral("^( *)[-*+] (\\[[ xX]\\] )?(.*)$"));
  bool inCode = false;
  for (const QString &line : markdown.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("```"))) {
      nodes << ListItemNode::code(id(), inCode ? -2 : -1, text(line));
      inCode = !inCode;
      continue;
    }
    if (inCode) {
      nodes << ListItemNode::code(id(), 0, text(line));
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    if (line.trimmed() == QLatin1String("---")) {
      nodes << HorizontalRuleNode::create(id());
      continue;
    }
    if (auto m = header.match(line); m.hasMatch()) {
      const Attribution type = NamedAttribution(QStringLiteral("header%1").arg(m.captured(1).size()));
      nodes << ParagraphNode::create(id(), text(m.captured(2)), {{ParagraphNode::blockTypeKey, QVariant::fromValue(type)}});
    } else if (auto m = ordered.match(line); m.hasMatch()) {
      nodes << ListItemNode::ordered(id(), int(m.captured(1).size() / 2), m.captured(2).toInt(), text(m.captured(3)));
    } else if (auto m = bullet.match(line); m.hasMatch()) {
      const int indent = int(m.captured(1).size() / 2);
      if (m.captured(2).isEmpty()) {
        nodes << ListItemNode::unordered(id(), indent, text(m.captured(3)));
      } else {
        auto box = ListItemNode::checkbox(id(), indent, text(m.captured(3)));
        if (m.captured(2).contains(QLatin1Char('x'), Qt::CaseInsensitive)) box->triggerCheck();
        nodes << box;
      }
    } else if (line.startsWith(QLatin1String("> "))) {
      nodes << ListItemNode::blockquote(id(), 0, text(line.mid(2)));
    } else {
      nodes << ParagraphNode::create(id(), text(line));
    }
  }
  if (nodes.isEmpty()) nodes << ParagraphNode::create(id(), text(QString()));
  return std::make_shared<MutableDocument>(nodes);
}
}  // namespace

int main(int argc, char **argv) {
  bool shot = false;
  for (int i = 1; i < argc; ++i) shot = shot || QByteArray(argv[i]) == "--shot";
  if (shot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QFont::insertSubstitutions(QStringLiteral("msyh"), {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  QFont::insertSubstitutions(QStringLiteral("FangYuanTi"),
                             {QStringLiteral("WenQuanYi Micro Hei Mono"), QStringLiteral("Noto Sans Mono CJK SC")});

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("markdown file"));
  parser.addOption({QStringLiteral("shot"), QStringLiteral("render to this PNG and exit"), QStringLiteral("png")});
  parser.addOption({QStringLiteral("width"), QStringLiteral("window width"), QStringLiteral("px"), QStringLiteral("1000")});
  parser.addOption({QStringLiteral("height"), QStringLiteral("window height"), QStringLiteral("px"), QStringLiteral("720")});
  parser.process(app);
  if (parser.positionalArguments().size() != 1) parser.showHelp(2);

  const QString path = parser.positionalArguments().first();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "korvane-editor: cannot read %s\n", qPrintable(path));
    return 1;
  }
  auto document = readBlocks(QString::fromUtf8(file.readAll()));
  file.close();
  DocumentEditor editor(document);
  DocumentComposer composer;

  auto *view = new RichEditor(&editor, &composer);
  view->editContext().operations().selectStart();
  EditorBoard board(view);
  // The page follows the caret.
  composer.addListener([&] {
    if (auto caret = view->documentLayout().caretRect()) board.ensureVisible(caret->translated(view->documentLayout().origin()));
  });
  board.setWindowTitle(QStringLiteral("korvane-editor — ") + path);
  QPalette palette = board.palette();
  palette.setColor(QPalette::Window, view->documentLayout().theme().pageBackground);
  board.setPalette(palette);
  board.viewport()->setAutoFillBackground(true);
  board.viewport()->setPalette(palette);
  board.resize(parser.value(QStringLiteral("width")).toInt(), parser.value(QStringLiteral("height")).toInt());

  if (parser.isSet(QStringLiteral("shot"))) {
    board.show();
    QCoreApplication::processEvents();
    if (!board.grab().save(parser.value(QStringLiteral("shot")))) {
      std::fprintf(stderr, "korvane-editor: cannot write %s\n", qPrintable(parser.value(QStringLiteral("shot"))));
      return 1;
    }
    return 0;
  }
  board.show();
  view->setFocus();
  const int code = app.exec();
  std::fprintf(stderr, "korvane-editor: the store format's writer is not available to tools yet; %s is unchanged\n",
               qPrintable(path));
  return code;
}
