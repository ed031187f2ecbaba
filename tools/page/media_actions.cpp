/*
 * Drives picture, video and file blocks of an editor through simulated mouse and keyboard input,
 * and reports their state as JSON. A request is a list of parts: block number, action and, for
 * some actions, one argument. check must accept the list before run gets it, since run indexes the
 * parts untested. run scrolls the block into view, selects it with a click, then clicks or drags
 * the control that the action names. Errors travel back as text, and an empty optional means
 * success. Separately, describe fills the entry for one node, and waitForMedia holds until the
 * picture views have settled.
 */
#include "media_actions.h"

#include "base/file.h"
#include "dataMachine/machine.h"
#include "media_blocks/empty_image.h"
#include "media_blocks/file_card.h"
#include "media_blocks/image_component.h"
#include "media_blocks/media_blocks.h"
#include "page_actions.h"
#include "rich_editor/default_editor/file_node.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/view/rich_editor.h"
#include "rich_editor/view/table/contextual_menu.h"
#include "table_actions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <cmath>

namespace media_actions {
namespace {

// partCount and check both read these two lists: a word in the second list needs a third part, and
// a word in neither is rejected.
const QStringList kPlain{"play", "pause", "save", "local", "record", "stop", "pause-record", "resume-record"};
const QStringList kWithArgument{"resize", "align", "network"};

// Polls done while running the event loop, so the interface keeps working during the wait. The
// condition is tested before the deadline, so one that already holds returns true without handling
// an event.
bool waitFor(const std::function<bool()> &done, int ms = 30000) {
  QDeadlineTimer t(ms);
  while (!done()) {
    if (t.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A point of a widget in the real window that shows it (through graphics proxies).
struct WindowPoint {
  // Not owned. inWindow hands out a point only when this window has a native handle, so callers
  // use windowHandle() untested.
  QWidget *window = nullptr;
  QPoint point;
};
std::optional<WindowPoint> inWindow(QWidget *widget, QPointF point) {
  WindowPoint out;
  // The 1 x 1 rectangle is widened to whole pixels, so its top left is the point rounded down:
  // (10.5, 20) starts from pixel (10, 20).
  const QRect r = ContextualMenu::rectInWindow(widget, QRectF(point, QSizeF(1, 1)).toAlignedRect(), &out.window);
  if (!out.window || !out.window->windowHandle() || !out.window->rect().contains(r.topLeft())) return std::nullopt;
  out.point = r.topLeft();
  return out;
}

std::optional<QString> click(QWidget *widget, QPointF point, const QString &what) {
  const auto at = inWindow(widget, point);
  if (!at) return QStringLiteral("the %1 is not in the window").arg(what);
  // The click goes to the native window and not to the widget, so it lands on whatever lies on top
  // at that point, as a real one would.
  QTest::mouseClick(at->window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at->point);
  return std::nullopt;
}

// Takes the first visible child with this object name. Hidden ones are passed over, so a control
// that exists but is not on show counts as an error.
std::optional<QString> clickButton(QWidget *block, const QString &name, const QString &what) {
  for (QWidget *b : block->findChildren<QWidget *>(name))
    if (b->isVisible()) return click(b, QRectF(b->rect()).center(), what);
  return QStringLiteral("the block shows no %1").arg(what);
}

QString alignLetter(block_source::ImageAlign a) {
  switch (a) {
    case block_source::ImageAlign::center: return QStringLiteral("c");
    case block_source::ImageAlign::centerRight: return QStringLiteral("r");
    case block_source::ImageAlign::centerLeft: break;
  }
  return QStringLiteral("l");
}

// The block's widget, made when the row was not laid out yet.
QWidget *blockWidget(RichEditor &editor, const QString &id) {
  ComponentState *state = editor.documentLayout().componentState(id);
  editor.documentLayout().ensureLayout();
  // Null when the id has no component state or the state has no widget, so callers test the
  // result.
  return state ? state->widget() : nullptr;
}

// A null widget or one of another class counts as not selected; in run, such a block ends in the
// selection error after the wait.
bool isSelected(QWidget *w) {
  if (auto *image = qobject_cast<ImageComponent *>(w)) return image->inputs().selected;
  if (auto *card = qobject_cast<NewFileComponent *>(w)) return card->inputs().selected;
  if (auto *empty = qobject_cast<EmptyImageComponent *>(w)) return empty->inputs().selected;
  return false;
}

// Scrolls the block into view when any of it is off screen.
void bringIntoView(RichEditor &editor, const QString &id) {
  const auto r = editor.documentLayout().componentRectInLayout(id);
  if (!r) return;
  const QRectF block(editor.fromLayout(r->topLeft()), r->size());
  const QRectF visible = editor.visibleRect();
  // A block taller than the visible area never fits, so it is scrolled on each call.
  if (visible.contains(block)) return;
  // Stops 40 px short of the block's top: with the block at 500 and the view at 100 the scroll is
  // 360.
  editor.scrollBy(block.top() - visible.top() - 40);
  page_actions::settle({&editor}, 5000);
}

// A spot of the block that is no control: a press there selects it.
QPointF neutralPoint(QWidget *w) {
  if (auto *image = qobject_cast<ImageComponent *>(w); image && image->frame() && image->frame()->isVisible()) {
    const QRectF c = image->frame()->contentRect();
    // Just inside the left edge at half height: content at left 50, top 20, height 200 gives (58,
    // 120). A picture without a visible frame uses the last return instead.
    return {c.left() + 8, c.top() + c.height() / 2};
  }
  if (qobject_cast<NewFileComponent *>(w)) return {30, 30};
  return {20, w->height() / 2.0};
}

// Drags the handle sideways by dx px, negative to the left. dx is the way the pointer travels, not
// a promised change of width. The handle must be on show, which is why run selects the block
// first.
std::optional<QString> resize(ImageComponent *image, qreal dx) {
  ResizeImageFrame *frame = image->frame();
  if (!frame || !frame->isVisible() || !frame->toolsShown()) return QStringLiteral("the block shows no resize handle");
  const QPointF start = QRectF(frame->handleRect()).center();
  const auto first = inWindow(frame, start);
  if (!first) return QStringLiteral("the resize handle is not in the window");
  QWindow *window = first->window->windowHandle();
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, first->point);
  // Steps of about 4 px or less, and at least one, so dx 0 still sends a move. dx 10 gives 3
  // steps, at offsets 3, 7 and 10.
  const int steps = std::max(1, int(std::ceil(std::abs(dx) / 4.0)));
  QPoint last = first->point;
  for (int k = 1; k <= steps; ++k) {
    // Each point is worked out from the start, so rounding errors do not add up and the last step
    // lands on the rounded dx.
    last = first->point + QPoint(int(std::lround(dx * k / steps)), 0);
    QTest::mouseMove(window, last);
    // Lets the editor handle each move before the next one is sent.
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, last);
  return std::nullopt;
}

// Opens the link dialog from the empty block, types the text and confirms. It returns right after
// the click on OK, without waiting for the picture.
std::optional<QString> network(QWidget *empty, const QString &text) {
  if (auto error = clickButton(empty, QStringLiteral("networkButton"), QStringLiteral("\"网络\""))) return error;
  QWidget *window = nullptr;
  // Called for the window alone; the dialog's widgets are searched for beneath it, not beneath the
  // block.
  ContextualMenu::rectInWindow(empty, QRect(0, 0, 1, 1), &window);
  QLineEdit *field = nullptr;
  QPushButton *ok = nullptr;
  const bool shown = waitFor([&] {
    for (auto *f : window ? window->findChildren<QLineEdit *>(QStringLiteral("dialogInput")) : QList<QLineEdit *>{})
      if (f->isVisible()) field = f;
    // The button is looked up under the field's own parent, so an OK button elsewhere in the
    // window is not taken.
    if (field)
      for (auto *b : field->parentWidget()->findChildren<QPushButton *>(QStringLiteral("okButton")))
        if (b->isVisible()) ok = b;
    return field && ok;
  });
  if (!shown) return QStringLiteral("no link dialog opened");
  // The text is typed into the window, not the field, so the field needs the focus first.
  QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center());
  page_actions::typeText(window->windowHandle(), text);
  QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
  return std::nullopt;
}

}  // namespace

// How many parts a request takes, judged from those read so far: "3" alone gives 2, "3 resize"
// gives 3. An unknown action gives 2 and is left for check to reject.
int partCount(const QStringList &parts) {
  if (parts.size() < 2) return 2;
  return kWithArgument.contains(parts[1]) ? 3 : 2;
}

std::optional<QString> check(const QStringList &parts) {
  // value() yields an empty string for a missing part, so a short list fails the test below
  // instead of reading out of range. Once the count matches, parts[2] exists for the actions that
  // take an argument.
  bool ok = false;
  const int n = parts.value(0).toInt(&ok);
  const QString action = parts.value(1);
  if (!ok || n < 0 || (!kPlain.contains(action) && !kWithArgument.contains(action)) || parts.size() != partCount(parts))
    return QStringLiteral("--block takes N ACTION [ARG]");
  if (action == QLatin1String("resize")) {
    const double dx = parts[2].toDouble(&ok);
    if (!ok || !std::isfinite(dx) || std::abs(dx) > 10000) return QStringLiteral("--block N resize takes DX in px");
  }
  if (action == QLatin1String("align") && !QStringList{"l", "c", "r"}.contains(parts[2]))
    return QStringLiteral("--block N align takes l, c or r");
  return std::nullopt;
}

// Needs parts that check has accepted. The number counts from 0 through the nodes that
// table_actions::blockNodes returns.
std::optional<QString> run(RichEditor &editor, const QStringList &parts) {
  const int n = parts[0].toInt();
  const QString action = parts[1];
  const auto nodes = table_actions::blockNodes(editor);
  if (n >= int(nodes.size())) return QStringLiteral("no block node %1").arg(n);
  const QString id = nodes[size_t(n)]->id();
  bringIntoView(editor, id);
  QWidget *w = blockWidget(editor, id);
  if (!w) return QStringLiteral("block node %1 has no view").arg(n);
  if (!isSelected(w)) {
    if (auto error = click(w, neutralPoint(w), QStringLiteral("block"))) return error;
    if (!waitFor([&] {
          // Looked up afresh on each poll, so the code below works with the widget that is current
          // after the click, even if it is not the one clicked.
          w = blockWidget(editor, id);
          return w && isSelected(w);
        }))
      return QStringLiteral("block node %1 was not selected").arg(n);
  }
  auto *image = qobject_cast<ImageComponent *>(w);
  auto *card = qobject_cast<NewFileComponent *>(w);
  const bool video = image && image->inputs().isVideo;
  // A video acts once its first second has played.
  if (video && !waitFor([&] { return image->isSettled(); }, 10000))
    return QStringLiteral("the video of block node %1 did not pause after its first second").arg(n);
  if (action == QLatin1String("resize")) {
    if (!image) return QStringLiteral("block node %1 is no picture or video").arg(n);
    return resize(image, parts[2].toDouble());
  }
  if (action == QLatin1String("align")) {
    if (!image) return QStringLiteral("block node %1 is no picture or video").arg(n);
    // check lets only l, c and r through, so the last case is r.
    const QString name = parts[2] == QLatin1String("l") ? "leftButton" : parts[2] == QLatin1String("c") ? "centerButton" : "rightButton";
    return clickButton(w, name, QStringLiteral("alignment button"));
  }
  if (action == QLatin1String("play")) {
    if (video) {
      // A video can offer play in two places: the button on the frame is preferred while visible,
      // otherwise the control named videoPlay is clicked.
      auto *centre = image->frame()->button(QStringLiteral("playButton"));
      if (centre && centre->isVisible()) return click(centre, QRectF(centre->rect()).center(), QStringLiteral("play button"));
      return clickButton(w, QStringLiteral("videoPlay"), QStringLiteral("play control"));
    }
    if (card) return clickButton(w, QStringLiteral("playButton"), QStringLiteral("play button"));
    return QStringLiteral("block node %1 plays nothing").arg(n);
  }
  if (action == QLatin1String("pause")) {
    if (video) return clickButton(w, QStringLiteral("videoPause"), QStringLiteral("pause control"));
    if (card) return clickButton(w, QStringLiteral("pauseButton"), QStringLiteral("pause button"));
    return QStringLiteral("block node %1 plays nothing").arg(n);
  }
  if (action == QLatin1String("save")) {
    if (!image && !card) return QStringLiteral("block node %1 has nothing to save").arg(n);
    return clickButton(w, QStringLiteral("saveButton"), QStringLiteral("save button"));
  }
  if (action == QLatin1String("local") || action == QLatin1String("network")) {
    if (!qobject_cast<EmptyImageComponent *>(w)) return QStringLiteral("block node %1 is no empty picture block").arg(n);
    if (action == QLatin1String("local")) {
      if (auto error = clickButton(w, QStringLiteral("localButton"), QStringLiteral("\"本地\""))) return error;
      // The block takes the picture when its copy is whole.
      if (!page_actions::waitFor([] { return StoredFiles::pendingCopies() == 0; }, 60000))
        return QStringLiteral("the picked file was not copied within 60 s");
      return std::nullopt;
    }
    return network(w, parts[2]);
  }
  // Only the four recorder actions get this far. The test is for a file card of any kind; whether
  // the wanted button is on show is left to clickButton.
  if (!card) return QStringLiteral("block node %1 is no recording").arg(n);
  static const QHash<QString, QString> recorderButtons{{"record", "recordButton"},
                                                       {"stop", "stopButton"},
                                                       {"pause-record", "pauseRecordButton"},
                                                       {"resume-record", "resumeRecordButton"}};
  return clickButton(w, recorderButtons.value(action), action + QStringLiteral(" button"));
}

// Returns false and leaves entry untouched when the node is neither a picture nor a file.
bool describe(RichEditor &editor, const DocumentNode &node, OJson &entry) {
  if (auto *image = dynamic_cast<const ImageNode *>(&node)) {
    if (image->imageUrl().isEmpty()) {
      entry["kind"] = "empty";
      return true;
    }
    const QString alt = image->altText();
    auto *w = qobject_cast<ImageComponent *>(blockWidget(editor, node.id()));
    // Without a picture view the kind is judged from the lower-cased address.
    const bool video = w ? w->inputs().isVideo : block_source::isVideo(image->imageUrl().toLower());
    entry["kind"] = video ? "video" : "image";
    entry["state"] = (w ? w->stateName() : QStringLiteral("shown")).toStdString();
    entry["caption"] = block_source::reduceText(alt).toStdString();
    QSizeF size = block_source::reduceSize(alt);
    block_source::ImageAlign align = block_source::reduceAlignment(alt);
    // Size and alignment from the alt text are the fallback; a live frame overrides them with what
    // is on screen.
    if (w && w->frame()) {
      size = w->frame()->shownSize();
      align = w->frame()->align();
    }
    entry["size"] = {std::lround(size.width()), std::lround(size.height())};
    entry["align"] = alignLetter(align).toStdString();
    if (video) {
      MediaPlayer *player = w ? w->player() : nullptr;
      entry["playing"] = w && w->isPlaying();
      entry["position"] = player ? player->position() : 0;
      const QSize frame = player ? player->frameSize() : QSize();
      // A default QSize is -1 x -1, so a missing player or an unknown frame size is reported as 0,
      // 0.
      entry["frame"] = {frame.isValid() ? frame.width() : 0, frame.isValid() ? frame.height() : 0};
    }
    return true;
  }
  auto *file = dynamic_cast<const FileNode *>(&node);
  if (!file) return false;
  auto *card = qobject_cast<NewFileComponent *>(blockWidget(editor, node.id()));
  const bool audio = file_card::kindOf(file->src()) == file_card::Kind::audio;
  // The recorder test comes first, so a recorder is never listed as audio, whatever its source.
  entry["kind"] = file->isRecord() ? "recorder" : audio ? "audio" : "file";
  const MediaBlocks *blocks = card ? card->inputs().blocks.data() : nullptr;
  const QString local = card ? card->localUrl() : QString();
  // Loading outranks the file test. With no card the local address is empty, so a file that is not
  // loading then reads as missing.
  entry["state"] = file->isLoading() ? "syncing" : local.isEmpty() || !file::isFileExists(local) ? "missing" : "shown";
  entry["name"] = (card ? card->nameText() : file->name()).toStdString();
  entry["sizeText"] = file_card::sizeText(file->src(), blocks ? blocks->cloud().domain : QString()).toStdString();
  if (audio && !file->isRecord()) {
    entry["playing"] = card && card->isPlaying();
    entry["position"] = card && card->player() ? card->player()->position() : 0;
  }
  return true;
}

// Returns false if some picture view has not settled within ms. Views are made first because the
// search below finds only existing ones and would otherwise succeed too early.
bool waitForMedia(RichEditor &editor, int ms) {
  // Every block the entries describe has its view (and a video its player).
  for (const DocumentNodePtr &node : table_actions::blockNodes(editor)) blockWidget(editor, node->id());
  return waitFor(
      [&] {
        // The list is read again on each poll, so views added or removed meanwhile are taken into
        // account; with none at all the wait ends at once.
        for (ImageComponent *image : editor.findChildren<ImageComponent *>())
          if (!image->isSettled()) return false;
        return true;
      },
      ms);
}

}  // namespace media_actions
