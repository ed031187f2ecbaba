#include "note_page/note_area.h"

#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/ai_assistant.h"
#include "editor/editor_machine.h"
#include "editor/text_autosave.h"
#include "note_page/layer_host.h"
#include "note_page/note_page.h"
#include "note_page/page_keys.h"
#include "ui_kit/theme.h"
#include "ui_kit/progress_circle.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

Q_LOGGING_CATEGORY(lcNoteArea, "note_page.deditor", QtWarningMsg)

namespace {
const QString kPageError = QStringLiteral("笔记无法打开，请重试或联系客服处理");
// Posted after the paint request of what replaces the retired pages.
const QEvent::Type kDropRetired = QEvent::Type(QEvent::registerEventType());
}

NoteArea::NoteArea(NoteMachine *noteMachine, EditorMachine *editorMachine, TextAutosave *autosave, QWidget *parent)
    : QWidget(parent), noteMachine_(noteMachine), editorMachine_(editorMachine), autosave_(autosave) {
  setObjectName(QStringLiteral("dEditor"));
  hosts_ = new note_page::LayerHosts(this);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  loading_ = new QWidget(this);
  auto *centre = new QVBoxLayout(loading_);
  auto *box = new QWidget(loading_);
  box->setObjectName(QStringLiteral("loadingBox"));
  box->setFixedSize(300, 100);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  spinner_ = new ProgressCircle(36, box);
  loadingLabel_ = new QLabel(box);
  loadingLabel_->setObjectName(QStringLiteral("loadingText"));
  loadingLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  loadingLabel_->setWordWrap(true);
  column->addWidget(spinner_, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  column->addWidget(loadingLabel_);
  centre->addStretch();
  centre->addWidget(box, 0, Qt::AlignCenter);
  centre->addStretch();
  stack_->addWidget(loading_);

  // A record written without other changes (the autosave of this page's own
  // note, a layer switch that refreshes the editor itself) needs no new page.
  if (noteMachine_) {
    connect(noteMachine_, &NoteMachine::currentEntityChanged, this, &NoteArea::scheduleRefresh);
    connect(noteMachine_, &NoteMachine::errorTextChanged, this, &NoteArea::scheduleRefresh);
    connect(noteMachine_, &NoteMachine::notesChanged, this, [this](const QStringList &ids) {
      if (ids.contains(noteMachine_->state().curEntityId) && !(shownNow() == shown_)) scheduleRefresh();
    });
  }
  // The page follows the controller's other signals itself.
  if (editorMachine_) connect(editorMachine_, &EditorMachine::noteLoaded, this, &NoteArea::onNoteLoaded);
  // The AI box's state outlives the pages: an awaited answer lands in its note.
  if (editorMachine_) ai_ = new AiAssistant(noteMachine_, editorMachine_, autosave_, this);
  // The first page waits for the loop: the owner's setters (the theme holder
  // above all) come first, so it is built once.
  showLoading(noteMachine_ ? noteMachine_->state().errorTxt : QString());
  scheduleRefresh();
}

NoteArea::~NoteArea() {
  // Pages (also those still queued for deletion) go before the AI box's state they show.
  qDeleteAll(findChildren<NotePage *>(Qt::FindDirectChildrenOnly));
}

void NoteArea::setPrimaryColor(const QColor &c) { spinner_->setColor(c); }

void NoteArea::setThemeHolder(ThemeHolder *theme) {
  if (theme_ == theme) return;
  if (theme_) disconnect(theme_, nullptr, this, nullptr);
  theme_ = theme;
  if (theme_) connect(theme_, &ThemeHolder::changed, this, &NoteArea::scheduleRefresh);
  // A page made before knows the old holder: the next refresh makes a new one.
  if (page_) {
    page_->deleteLater();
    page_.clear();
  }
  scheduleRefresh();
}

void NoteArea::setDialogs(DialogService *dialogs) {
  dialogs_ = dialogs;
  if (page_) page_->setDialogs(dialogs);
}

void NoteArea::setToastService(ToastService *toasts) {
  toasts_ = toasts;
  if (page_) page_->setToastService(toasts);
}

void NoteArea::setLinks(PageLinks *links) {
  links_ = links;
  if (page_) page_->setLinks(links);
}

void NoteArea::setRouter(Router *router) {
  router_ = router;
  if (page_) page_->setRouter(router);
}

bool NoteArea::isLoadingShown() const { return stack_->currentWidget() == loading_; }
QString NoteArea::loadingText() const { return loadingLabel_->text(); }
NotePage *NoteArea::page() const { return isLoadingShown() ? nullptr : page_.data(); }

void NoteArea::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    refreshQueued_ = false;
    guarded(lcNoteArea, "note area refresh", [this] { refreshNow(); });
  });
}

void NoteArea::onNoteLoaded() {
  // The note this refresh loads needs no second one.
  if (!inRefresh_) scheduleRefresh();
}

void NoteArea::showLoading(const QString &error) {
  loadingLabel_->setText(error.isEmpty() ? QStringLiteral("  加载中...") : error);
  stack_->setCurrentWidget(loading_);
  dropRetired();
}

void NoteArea::dropRetired() {
  // Deleted after the paint that shows what replaces them: the window's paint
  // request waits in the queue at the low priority, and this event after it.
  if (!retired_.isEmpty()) QCoreApplication::postEvent(this, new QEvent(kDropRetired), Qt::LowEventPriority);
}

bool NoteArea::event(QEvent *event) {
  if (event->type() != kDropRetired) return QWidget::event(event);
  for (const QPointer<NotePage> &page : std::exchange(retired_, {}))
    if (page && page.data() != page_.data()) page->deleteLater();
  return true;
}

NoteArea::Shown NoteArea::shownNow() const {
  const ConstEntityPtr open = noteMachine_ ? noteMachine_->state().currentEntity : nullptr;
  return open ? Shown{open->tags, open->isSecret, open->status} : Shown{};
}

void NoteArea::refreshNow() {
  shown_ = shownNow();
  ConstEntityPtr open = noteMachine_ ? noteMachine_->state().currentEntity : nullptr;
  const bool ready = editorMachine_ && !editorMachine_->note().isInit && open && open->isContentLoaded();
  if (!ready) {
    failed_.reset();
    showLoading(noteMachine_ ? noteMachine_->state().errorTxt : QString());
    return;
  }
  if (failed_.lock() == open) return showLoading(kPageError);
  noteMachine_->setErrorTxt();
  try {
    inRefresh_ = true;
    editorMachine_->entityToEditor(open);
    inRefresh_ = false;
    if (!page_ || editorMachine_->note().pageObject.data() != page_.data()) {
      if (page_) retired_.append(page_);
      page_ = new NotePage(noteMachine_, editorMachine_, theme_, *hosts_, this);
      page_->setToastService(toasts_);
      page_->setAiAssistant(ai_);
      page_->setLinks(links_);
      note_page::installKeys(*page_, noteMachine_, editorMachine_, autosave_);
      page_->setDialogs(dialogs_);
      page_->setRouter(router_);
      stack_->addWidget(page_);
      editorMachine_->setPageObject(page_.data());
    }
    page_->refresh();
  } catch (const std::exception &e) {
    inRefresh_ = false;
    // Nothing of a half-loaded note may be compared or written: it is dropped.
    qCWarning(lcNoteArea) << "the page of note" << open->id << "cannot be built:" << e.what();
    failed_ = open;
    if (page_) page_->deleteLater();
    page_.clear();
    editorMachine_->cleanData();
    return showLoading(kPageError);
  }
  stack_->setCurrentWidget(page_);
  dropRetired();
}
