// The note page's AI question box: the panel over the page area, its wiring to
// the assistant and the report dialog.
#include "base/connect_guarded.h"
#include "dataMachine/note_services.h"
#include "base/deployment.h"
#include "dataMachine/machine.h"
#include "editor/ai_assistant.h"
#include "editor/editor_machine.h"
#include "note_page/ai_panel.h"
#include "note_page/note_page.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

// Ties one assistant to the panel over the page area. The panel's signals are passed to the
// assistant, and its state changes come back to refreshAi, which alone decides whether the panel
// shows. Page refreshes call refreshAi too, so a new layer, lock or size reaches the panel without
// the assistant's doing.
Q_DECLARE_LOGGING_CATEGORY(lcNotePage)

namespace {
QString quotaOf(const Assistant &a) { return AiAssistant::quotaText(a.wordBytes(), a.totalWordBytes()); }
}  // namespace

void NotePage::setAiAssistant(AiAssistant *ai) {
  if (ai_ == ai) return;
  if (ai_) disconnect(ai_, nullptr, this, nullptr);
  // The old panel was built on the old assistant's field and focus node, so it goes before the new
  // assistant is taken. With null the page stays without a panel.
  delete aiPanel_;
  aiPanel_ = nullptr;
  ai_ = ai;
  if (!ai_) return;
  aiPanel_ = new AiPanel(&ai_->field(), ai_->focusNode(), AiAssistant::hintText(), area_);
  aiPanel_->hide();
  connectGuarded(aiPanel_, &AiPanel::sendRequested, this, [this] {
    if (ai_) ai_->submit();
  });
  connectGuarded(aiPanel_, &AiPanel::closeRequested, this, [this] {
    if (ai_) ai_->openAi(false);
  });
  connectGuarded(aiPanel_, &AiPanel::reportRequested, this, [this] { showAiReport(); });
  connectGuarded(ai_, &AiAssistant::stateChanged, this, [this] { refreshAi(themeOf(theme_)); });
  connectGuarded(ai_, &AiAssistant::warning, this, [this](const QString &t) {
    if (toasts_) toasts_->warning(t);
  });
  connectGuarded(ai_, &AiAssistant::error, this, [this](const QString &t) {
    if (toasts_) toasts_->error(t);
  });
  if (nm_)
    connectGuarded(&NoteServices::of(*nm_).assistant(), &Assistant::wordBytesChanged, this, [this] {
      if (aiPanel_) aiPanel_->setQuota(quotaOf(NoteServices::of(*nm_).assistant()));
    });
  refreshAi(themeOf(theme_));
}

bool NotePage::isAiOpen() const { return ai_ && ai_->isOpen(); }

void NotePage::openAi(bool open) {
  if (ai_) ai_->openAi(open);
  else if (open) openAi();
}

void NotePage::openAi() {
  // Without an assistant nothing opens: a missing note machine or an empty phone entry gives the
  // warning, a filled one gives no reaction.
  if (ai_) return ai_->openAi(true);
  if (!nm_ || NoteServices::of(*nm_).account().userInfo().value(QStringLiteral("phone")).toString().isEmpty()) {
    if (toasts_) toasts_->warning(AiAssistant::noAccountText());
  }
}

void NotePage::refreshAi(const apptheme::AppTheme &theme) {
  if (!aiPanel_) return;
  // All four conditions must hold, so switching the layer or locking the note hides the panel
  // while the assistant itself stays open.
  const bool shown = ai_ && ai_->isOpen() && em_->layers().mode == EditorLayer::text && !isLocked();
  if (!shown) {
    aiPanel_->hide();
    return;
  }
  aiPanel_->setColors({theme.colorScheme.secondary, theme.colorScheme.surface, theme.colorScheme.primary});
  aiPanel_->setReadOnly(ai_->isBusy());
  aiPanel_->setTextWidth(textWidth_);
  if (nm_) aiPanel_->setQuota(quotaOf(NoteServices::of(*nm_).assistant()));
  placeAi();
  aiPanel_->show();
  aiPanel_->raise();
}

void NotePage::placeAi() {
  // Keeps the panel's lower edge on that of the page area: at a height of 700 its top is at 700 -
  // kHeight.
  if (aiPanel_) aiPanel_->move(0, std::max(0, visibleHeight_) - AiPanel::kHeight);
}

void NotePage::showAiReport() {
  if (!dialogs_) return;
  const QString mail = nm_ ? NoteServices::of(*nm_).deployment().supportMail() : Deployment::current().supportMail();
  dialogs_->notice(QStringLiteral("举报AI生成内容"),
                   QStringLiteral("若您认为AI生成内容有违规、违法、不符合社会基本道德规范、令人不适应等内容，请截图并邮件至") +
                       u'\n' + mail + u'\n' + QStringLiteral("我们会尽快处理"),
                   this, [](bool) {});
}
