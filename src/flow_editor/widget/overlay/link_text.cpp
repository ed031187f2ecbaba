/*
 * Edits a link's label in place. The text goes from the link into the field once, at construction,
 * and back through onTextChanged() on each change. The link is held weakly and compared with the
 * model before a write. Notifications from the link come back as focus requests, and focus changes
 * are passed on to the set's link widgets.
 */
#include "flow_editor/widget/overlay/link_text.h"

#include "base/guarded.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/flow_editors.h"

#include <QGuiApplication>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFlowEditors)

namespace flow {

LinkText::LinkText(FlowPolicySet &set, std::shared_ptr<LinkData> link, QRgb surface, QWidget *parent)
    : QLineEdit(parent), set_(&set), link_(link), id_(link->id) {
  setObjectName(QStringLiteral("linkText"));
  setAlignment(Qt::AlignCenter);
  setPlaceholderText(QStringLiteral("请输入标签"));
  QFont font = QGuiApplication::font();
  font.setPixelSize(12);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  setFont(font);
  const QColor s = QColor::fromRgba(surface);
  setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid rgba(%1, %2, %3, %4); border-radius: 4px;"
                               " background: transparent; padding: 0px; color: rgba(%1, %2, %3, %4); }"
                               " QLineEdit:disabled { border-color: rgba(0, 0, 0, 66); }")
                    .arg(s.red())
                    .arg(s.green())
                    .arg(s.blue())
                    .arg(s.alpha()));
  QPalette palette = this->palette();
  // fromRgba() keeps the alpha byte, here 0x61 or 97 of 255; building a QColor straight from the
  // QRgb would make it opaque.
  palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(0x61000000));
  setPalette(palette);
  // Filled in before textChanged is connected, so the initial text is not taken for an edit.
  setText(link->linkStyle.labelText);
  connect(this, &QLineEdit::textChanged, this,
          guard(lcFlowEditors, "link label", [this](const QString &text) { onTextChanged(text); }));
  focus_ = new FocusRequest(this);
  // Every rebuild of the link asks for the focus again.
  handle_ = link->addListener([this] { focus_->request(); });
  focus_->request();
}

LinkText::~LinkText() {
  // The listener captures this, so it must be gone from the link before the field is.
  if (auto l = link_.lock()) l->removeListener(handle_);
}

bool LinkText::isLive() const {
  const auto l = link_.lock();
  // Compares the objects, not just the ids: a different link now stored under the same id also
  // counts as gone.
  return l && set_ && set_->isInitialized() && set_->canvasReader().model->getAllLinks().value(id_) == l;
}

void LinkText::onTextChanged(const QString &text) {
  if (!isLive()) {
    hide();
    return;
  }
  const auto l = link_.lock();
  if (l->linkStyle.labelText == text) return;
  l->linkStyle.labelText = text;
  // This also runs the field's own listener; the focus request it starts does nothing if the field
  // still has the focus.
  l->notifyListeners();
}

// Going away, the field gives its focus up while its focus callback can still run.
void LinkText::hideEvent(QHideEvent *event) {
  QLineEdit::hideEvent(event);
  if (hasFocus()) clearFocus();
}

void LinkText::focusInEvent(QFocusEvent *event) {
  QLineEdit::focusInEvent(event);
  guarded(lcFlowEditors, "link label focus", [this] {
    if (set_) set_->linkWidgets().onLinkFocusChange(true);
  });
}

void LinkText::focusOutEvent(QFocusEvent *event) {
  QLineEdit::focusOutEvent(event);
  guarded(lcFlowEditors, "link label focus", [this] {
    if (set_) set_->linkWidgets().onLinkFocusChange(false);
  });
}

}  // namespace flow
