// Developer tool: edits a markdown file in the text layer's editor and writes
// it back on exit when it changed, or renders it offscreen to a PNG.
//   korvane-editor FILE.md [--shot OUT.png] [--width W] [--height H]
#include "base/allocator.h"
#include "png_file.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/serialization/markdown_serialization.h"
#include "rich_editor/view/editor_board.h"
#include "rich_editor/view/editor_view.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/fonts.h"

#include <QApplication>
#include <QBackingStore>
#include <QCommandLineParser>
#include <QFile>
#include <QFont>
#include <QSaveFile>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  allocator::keepFreedMemory();
  bool shot = false;
  for (int i = 1; i < argc; ++i) shot = shot || QByteArray(argv[i]) == "--shot";
  if (shot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  fonts::installSubstitutions();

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
  // The file's bytes go before the parse, the text right after it.
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  auto document = markdown::deserializeMarkdownToDocument(text);
  text = QString();
  DocumentEditor editor(document);
  DocumentComposer composer;

  auto *view = new RichEditor(&editor, &composer);
  view->editContext().operations().selectStart();
  EditorBoard board(view);  // follows the caret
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
    // The first frame as it was flushed: the window's own pixels where they
    // are an image, else a copy from the screen.
    QImage frame;
    QPaintDevice *device = board.backingStore() ? board.backingStore()->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) frame = *static_cast<QImage *>(device);
    else if (QScreen *screen = board.screen()) frame = screen->grabWindow(board.winId()).toImage();
    if (frame.size() != board.size() * board.devicePixelRatioF()) frame = board.grab().toImage();
    if (!png_file::write(frame, parser.value(QStringLiteral("shot")))) {
      std::fprintf(stderr, "korvane-editor: cannot write %s\n", qPrintable(parser.value(QStringLiteral("shot"))));
      return 1;
    }
    // The picture is written: leave without tearing down a large document
    // node by node (the system takes the memory back at once).
    std::fflush(nullptr);
    std::_Exit(0);
  }
  board.show();
  view->setFocus();
  bool changed = false;
  document->addListener([&] { changed = true; });
  const int code = app.exec();
  if (!changed) return code;
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(markdown::serializeDocumentToMarkdown(*document).toUtf8()) < 0 ||
      !out.commit()) {
    std::fprintf(stderr, "korvane-editor: cannot write %s: %s\n", qPrintable(path), qPrintable(out.errorString()));
    return 1;
  }
  return code;
}
