// korvane-md: looks at markdown the way the program reads it.
//   korvane-md tree < FILE        the element tree of the parser, one node per line
//   korvane-md roundtrip < FILE   the stored text after reading and writing the note text
//   korvane-md dump < FILE        one JSON line per node of the note text as read
//   korvane-md detect < FILE      whether pasted text would count as markdown
#include <QtCore/QFile>
#include <QtCore/QTextStream>

#include <cstdio>

#include "base/allocator.h"
#include "markdown/document.h"
#include "markdown/tree_dump.h"
#include "markdown/utf8.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "utils/is_markdown.h"

namespace {

QString readStdin() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return {};
  return markdown::fromUtf8(in.readAll());
}

void write(const QString &text) {
  const QByteArray bytes = markdown::toUtf8(text);
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

int usage() {
  std::fputs("usage: korvane-md tree|roundtrip|dump|detect < FILE\n", stderr);
  return 2;
}

int tree() {
  QString text = readStdin();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QStringList lines = text.split(u'\n');
  if (text.endsWith(u'\n')) lines.removeLast();
  markdown::Document document;
  markdown::NodeList nodes = document.parseLines(lines);
  markdown::parseInlineContent(nodes);
  write(markdown::dumpTree(nodes));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  allocator::keepFreedMemory();
  if (argc != 2) return usage();
  const QByteArray command = argv[1];
  if (command == "tree") return tree();
  if (command == "roundtrip") {
    const auto doc = markdown::deserializeMarkdownToDocument(readStdin());
    write(markdown::serializeDocumentToMarkdown(*doc));
    return 0;
  }
  if (command == "dump") {
    write(markdown::dumpDocument(*markdown::deserializeMarkdownToDocument(readStdin())));
    return 0;
  }
  if (command == "detect") {
    write(isMarkdown::isLinesMarkdown(readStdin()) ? QStringLiteral("true\n")
                                                   : QStringLiteral("false\n"));
    return 0;
  }
  return usage();
}
