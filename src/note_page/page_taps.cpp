/*
 * Turns taps, selection changes and picked emojis in the text view into panel changes, link jumps
 * and text edits. attach registers the two view callbacks; onTap works from the caret the tap has
 * already placed and hands a link tapped with Ctrl to linkGo, which loads a stored note or passes
 * a web address on to launchUrl. Page, store, controller and view are held by QPointer, so the
 * handlers test them first, and the delayed steps that use them test them again when they run.
 */
#include "note_page/page_taps.h"
#include "dataMachine/note_services.h"

#include "base/file.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "editor/note_page_interface.h"
#include "editor/text_panel_state.h"
#include "note_page/note_page.h"
#include "rich_editor/core/document_composer.h"
#include "rich_editor/core/document_editor.h"
#include "rich_editor/core/document_layout.h"
#include "rich_editor/core/edit_context.h"
#include "rich_editor/default_editor/common_editor_operations.h"
#include "rich_editor/default_editor/text.h"
#include "rich_editor/view/document_gestures_mouse.h"
#include "rich_editor/view/multi_tap_gesture.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/toast.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcTaps, "note_page.taps", QtWarningMsg)

namespace {
const QString kNoteScheme = QStringLiteral("korvane://");
const QString kBadUrl = QStringLiteral("URL不合规，无法跳转");

// The attributions at `offset` of a text node; none outside the text.
AttributionSet attributionsAt(const TextNode *node, int offset) {
  // An offset equal to the text size is outside too: in "abc" with the caret at 3, onTap gets the
  // set of "c" from 2 and empty sets from 3 and 4. A caret at 0 asks for -1 and gets none.
  if (!node || offset < 0 || offset >= node->text()->text().size()) return {};
  return node->text()->getAllAttributionsAt(offset);
}
}  // namespace

PageTaps::Delays &PageTaps::delays() {
  static Delays d;
  return d;
}

PageTaps::UrlOpener &PageTaps::urlOpener() {
  static UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
  return opener;
}

QString PageTaps::linkAddress(const QString &attributionText) {
  // The last character may not be ? ! : , . or ; so the match backs up over punctuation that ends
  // a sentence, and a full stop after a link is left out of the address.
  static const QRegularExpression pattern(
      QStringLiteral("(https?|ftp|file|korvane)://[-A-Za-z0-9+&@#/%?=~_|!:,.;]+[-A-Za-z0-9+&@#/%=~_|]"));
  return pattern.match(attributionText).captured(0);
}

PageTaps::PageTaps(NotePage *page, NoteMachine *store, EditorMachine *editor)
    : QObject(page), page_(page), store_(store), em_(editor) {}

void PageTaps::attach(RichEditor *view) {
  view_ = view;
  if (!view) return;
  view->setOnTapCallBack(
      [this](const TapDownDetails &d) { guarded(lcTaps, "tap", [&] { onTap(d.localPosition, d.modifiers); }); });
  view->setOnPenEndCallBack([this] { guarded(lcTaps, "selection end", [&] { onPenEnd(); }); });
}

void PageTaps::onTap(QPointF local, Qt::KeyboardModifiers held) {
  if (!em_ || !view_ || !page_) return;
  EditorMachine &e = *em_;
  TextPanelState &panels = *page_->panelState();
  EditContext &context = view_->editContext();
  const double x = local.x();
  const std::optional<DocumentSelection> selection = context.composer().selection();
  const TextNode *node = nullptr;
  int o = 0;
  if (selection && selection->base.nodePosition.isText()) {
    node = dynamic_cast<const TextNode *>(context.editor().document().getNodeById(selection->base.nodeId).get());
    o = selection->base.nodePosition.offset();
  }
  const AttributionSet before = attributionsAt(node, o - 1);
  // With a bold run on 0 to 3 and the caret at 4, offset 3 is styled and 4 and 5 are not, so new
  // text is plain. A gap of one character between two styled runs keeps the styles.
  if (!before.isEmpty() && attributionsAt(node, o).isEmpty() && attributionsAt(node, o + 1).isEmpty())
    context.operations().clearComposerAttributions();
  if (panels.isShowLink()) panels.hideLink();

  // The set before the caret decides: a caret right after a link's last character counts as on the
  // link, one in front of its first character does not.
  for (const Attribution &a : before) {
    if (a.id() != QLatin1String("link")) continue;
    const QString address = linkAddress(a.toString());
    if (held & Qt::ControlModifier) {
      if (!selection) return;
      linkGo(address);
    } else if (!selection) {
      panels.hideLink();
    } else if (DocumentLayout *layout = e.documentLayout()) {
      const std::optional<QRectF> rect = layout->getRectForPosition(selection->base);
      const QList<SpanMarker> markers = context.operations().getSpanMarkers(a);
      // Without both ends of this link no offsets go with it: an edit must
      // never delete the range of an earlier link.
      if (rect && markers.size() == 2) panels.showLink(*rect, address, markers[0].offset, markers[1].offset);
      else if (rect) panels.showLink(*rect, address);
    }
    break;
  }

  if (panels.isShowToolPanel()) panels.hide();
  if (panels.isShowSelect()) panels.hideSelect();
  if (x > 20 && x < 40 && selection) {
    DocumentLayout *layout = e.documentLayout();
    if (const std::optional<QRectF> rect = layout ? layout->getRectForPosition(selection->base) : std::nullopt) {
      e.rememberCaret(selection);
      panels.show(*rect);
      // With this object as context the timer is dropped when the object goes; the page is tested
      // again because it may have gone during the delay.
      QTimer::singleShot(delays().panel, this, [this] {
        if (!page_) return;
        page_->panelState()->setToolPanelOffset(0.0);
        page_->animateToolList(0.0);
      });
    }
  }
  e.reportTextFocus(view_->hasFocus());
}

void PageTaps::onPenEnd() {
  if (!em_ || !view_ || !page_) return;
  EditorMachine &e = *em_;
  TextPanelState &panels = *page_->panelState();
  const std::optional<DocumentSelection> selection = view_->editContext().composer().selection();
  // Only a selection the mouse made brings the bar: one the find bar or the
  // keys made leaves the text beside it in view.
  if (selection && !selection->isCollapsed() && selection == view_->mouseInteractor().pointerSelection()) {
    // The bar goes beside the whole selection, from its first line to its last.
    DocumentLayout *layout = e.documentLayout();
    const std::optional<QRectF> rect = layout ? layout->getRectForPosition(selection->base) : std::nullopt;
    // Without a rectangle for the base nothing changes, so a selection panel already in view stays
    // where it is.
    if (!rect) return;
    const std::optional<QRectF> end = layout->getRectForPosition(selection->extent);
    // The union is the same box whether the drag ran forward or backward; if the extent has no
    // rectangle, the base's alone places the panel.
    panels.showSelect(end ? rect->united(*end) : *rect);
    if (panels.isShowToolPanel()) panels.hide();
    if (panels.isShowLink()) panels.hideLink();
  } else if (panels.isShowSelect()) {
    panels.hideSelect();
  }
}

void PageTaps::linkGo(const QString &address) {
  if (!em_) return;
  ToastService *toasts = toasts_;
  // Holds the toast pointer and not this object, because a copy goes into the delayed step, whose
  // context is the controller.
  auto refuse = [toasts] {
    if (toasts) toasts->error(kBadUrl);
  };
  if (address.isEmpty()) return refuse();
  if (!address.contains(kNoteScheme)) return launchUrl(address);

  // A note link: only the id of a note in the store is followed.
  const QString id = QString(address).remove(address.indexOf(kNoteScheme), kNoteScheme.size());
  if (!store_ || !file::isSafeId(id) || !store_->getEntityById(id)) return refuse();
  const QString previous = em_->note().entity ? em_->note().entity->id : QString();
  em_->setIsInit(true);
  // The page goes with the loading view: the controller carries the step.
  QTimer::singleShot(delays().noteLink, em_.data(), [store = store_, em = em_, id, previous, refuse, toasts] {
    if (!store || !em) return;
    guarded(lcTaps, "note link", [&] {
      store->switchEntityOnly(id);
      const ConstEntityPtr note = store->state().currentEntity;
      // The switch is judged by what the store holds afterwards: a missing entity or one with
      // another id counts as a failure.
      if (!note || note->id != id) {
        // The note could not be read: the note that was open comes back.
        refuse();
        if (!previous.isEmpty()) store->switchEntityOnly(previous);
        // The controller is set up again from the note the store ended with, so the two agree even
        // if the way back failed as well.
        if (store->state().currentEntity) em->reInit(store->state().currentEntity);
        store->refresh();
        return;
      }
      em->reInit(note);
      store->refresh();
      // The stored note is already set up by now, so the check does not hold it back. A failed
      // check, or one that reports no newer version, ends without a message; only a failure of the
      // second request shows one.
      NoteServices::of(*store).sync().checkNoteVersion(id, note->updateTime, [store, id, toasts](const QVariantMap &check) {
        if (!store || check.value(QStringLiteral("status")) != QLatin1String("OK") ||
            !check.value(QStringLiteral("isNeedUpdate")).toBool())
          return;
        NoteServices::of(*store).sync().getDockNewApi(id, [toasts](const QVariantMap &result) {
          if (toasts && result.value(QStringLiteral("status")) != QLatin1String("OK"))
            toasts->error(QStringLiteral("同步数据失败"));
        });
      });
    });
  });
}

void PageTaps::launchUrl(const QString &address) {
  // With the controller as context the address still opens if this object goes within the delay;
  // the lambda therefore keeps its own copy of the address.
  QObject *context = em_ ? static_cast<QObject *>(em_.data()) : this;
  QTimer::singleShot(delays().webLink, context, [address] {
    guarded(lcTaps, "open link", [&] {
      if (!urlOpener()(QUrl(address))) throw std::runtime_error(("Could not launch " + address).toStdString());
    });
  });
}

void PageTaps::selectCallBack(const QString &emoji) {
  if (!em_) return;
  EditorMachine &e = *em_;
  if (titleEmoji_) {
    if (const auto title = e.note().titleController) {
      const QString text = emoji + title->text();
      title->setText(text);
      if (page_) page_->titleEdited(text);
    }
  } else if (view_ && view_->editContext().composer().selection()) {
    EditContext &context = view_->editContext();
    const DocumentSelection s = *context.composer().selection();
    // The start is taken from the selection as it was before the insert. Within one node, base 7
    // and extent 3 give p = 3, and an emoji of two UTF-16 units leaves the caret at 5.
    const int p = s.base.nodePosition.isText() && s.extent.nodePosition.isText()
                      ? std::min(s.base.nodePosition.offset(), s.extent.nodePosition.offset())
                      : 0;
    context.operations().insertPlainText(emoji);
    const QString id = s.extent.nodeId;
    // The node is looked up again after the insert, and the caret is moved only if it is still
    // there as a text node.
    if (dynamic_cast<const TextNode *>(context.editor().document().getNodeById(id).get()))
      context.operations().addSelection(id, p + int(emoji.size()), p + int(emoji.size()));
  }
  if (page_) page_->panelState()->hideEmoji();
  if (store_) store_->refresh();
}

void PageTaps::closeCallBack() {
  if (page_) page_->panelState()->hideEmoji();
}
