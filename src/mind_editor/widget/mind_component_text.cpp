/*
 * Lays an editable text field over one mind-map node. Typing runs textEdited, which hands new text
 * to the policy set; a change of the node runs onNodeChanged, which restyles the field and
 * restarts the focus timer but leaves the field's text alone. lastText_ tells real edits from
 * changes of format, and look_ spares applyStyle repeated work. The field's keys and focus changes
 * pass through eventFilter first, and so does a Tab caught at the graphics proxy. The policy set
 * is held by a guarded pointer, tested before each later use.
 */
#include "mind_editor/widget/mind_component_text.h"

#include "base/guarded.h"
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/utils/painters.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"
#include "mind_editor/data/mind_component_data.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "ui_kit/ime.h"
#include "ui_kit/proxy_tab.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

Q_LOGGING_CATEGORY(lcMindText, "mind.text", QtWarningMsg)

namespace {
const QString kHint = QStringLiteral("请输入文本");

// Modifiers are not looked at, so Shift+Return counts as a command too. Qt::Key_Enter, the
// keypad's key, is not in the set and still reaches the field.
bool isCommandKey(int key) {
  return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Delete;
}
}  // namespace

// The field itself: a text edit that draws its hint in its own style.
class MindComponentText::Field : public QTextEdit {
public:
  explicit Field(MindComponentText *parent) : QTextEdit(parent), owner_(parent) {}

protected:
  // The base class goes first, so a commit is already in the document when fitPreedit measures. An
  // empty pre-edit string means the composing has ended.
  void inputMethodEvent(QInputMethodEvent *event) override {
    QTextEdit::inputMethodEvent(event);
    guarded(lcMindText, "node pre-edit", [&] { owner_->fitPreedit(event->preeditString()); });
  }
  void paintEvent(QPaintEvent *event) override {
    QTextEdit::paintEvent(event);
    // No hint under a pre-edit.
    if (!document()->isEmpty() || ime::hasPreedit(*document())) return;
    QPainter p(viewport());
    // The field's font carries the node's size, weight and spacing from applyStyle; resetting them
    // keeps the hint alike on every node.
    QFont font = this->font();
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(font);
    p.setPen(QColor::fromRgba(0x61000000));
    p.drawText(viewport()->rect(), Qt::AlignHCenter | Qt::AlignTop, kHint);
  }

private:
  MindComponentText *owner_;
};

MindComponentText::MindComponentText(MindPolicySet &policy, const QString &componentId, QWidget *parent)
    : QWidget(parent), policy_(&policy), componentId_(componentId) {
  setObjectName(QStringLiteral("mindComponentText"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  field_ = new Field(this);
  field_->setObjectName(QStringLiteral("mindTextField"));
  field_->setAcceptRichText(false);
  field_->setFrameShape(QFrame::NoFrame);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without wrapping one block is one line, which placeField relies on when it counts blocks.
  field_->setLineWrapMode(QTextEdit::NoWrap);
  field_->setTabChangesFocus(false);
  field_->document()->setDocumentMargin(0);
  // Set as the document's default option, the centring also holds for paragraphs typed later.
  QTextOption option = field_->document()->defaultTextOption();
  option.setAlignment(Qt::AlignHCenter);
  field_->document()->setDefaultTextOption(option);
  // Neither the viewport nor the palette's base may paint, or they would cover the fill drawn by
  // this widget's paintEvent.
  field_->viewport()->setAutoFillBackground(false);
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(palette);
  field_->setCursorWidth(2);
  field_->installEventFilter(this);

  node_ = policy.canvasReader().model->getAllComponents().value(componentId);
  if (node_) {
    handle_ = node_->addListener([this] { onNodeChanged(); });
    if (node_->hasDynamicData()) lastText_ = node_->dynamicData().text();
  }
  // Loaded before textChanged is connected, so the initial text is not written back to the node.
  field_->setPlainText(lastText_);
  applyStyle();
  connect(field_, &QTextEdit::textChanged, this, guard(lcMindText, "node text", [this] { textEdited(); }));

  focusTimer_.setParent(this);
  focusTimer_.setSingleShot(true);
  focusTimer_.setInterval(focusDelay);
  connect(&focusTimer_, &QTimer::timeout, this, guard(lcMindText, "node text focus", [this] { focusTimeout(); }));
  focusTimer_.start();
  // A dialog over the map closed: the field takes the keyboard again.
  connect(&policy, &LayerPolicySet::textFocusWanted, this, [this] { focusTimer_.start(); });
}

MindComponentText::~MindComponentText() {
  field_->removeEventFilter(this);
  if (proxy_) proxy_->removeEventFilter(this);
  // The node is shared and may outlive this widget, while the listener's lambda holds `this`.
  if (node_) node_->removeListener(handle_);
}

QTextEdit *MindComponentText::field() const { return field_; }

void MindComponentText::onNodeChanged() {
  applyStyle();
  update();
  // Starting a running timer begins its delay again, so a burst of changes gives one focus
  // attempt, counted from the last.
  focusTimer_.start();
}

// Look gathers what the style depends on, and an equal one returns early. A new input used below
// must join Look, or a change in it alone would be missed.
void MindComponentText::applyStyle() {
  if (!node_ || !node_->hasDynamicData()) return;
  const StyleRecord &r = node_->dynamicData();
  const CanvasTheme theme = DiagramEditorCanvas::themeAbove(parentWidget());
  const Look look{r.color(), r.textColor(), r.textSize(), r.textBold(), node_->leve, theme.dark, theme.page};
  if (look == look_) return;
  look_ = look;
  // The node's colours as the map shows them on its page: the text and the
  // cursor readable on the fill under them.
  const diagram_paint::Page page(theme.dark, theme.page);
  // Only an opaque fill is passed as the ground for the ink; one with any transparency passes
  // none, as the page shows through it.
  const QColor ink = diagram_paint::shown(r.textColor(), 4.5, qAlpha(r.color()) == 255 ? std::optional<QRgb>(diagram_paint::shownFill(r.color()).rgba())
                                                                                      : std::nullopt);
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Text, ink);  // the cursor
  field_->setPalette(palette);
  QFont font = field_->font();
  // setPixelSize needs a value above zero, hence the floor: a size of 16 gives 15, one of 0.5
  // gives 1.
  font.setPixelSize(std::max(1, int(std::lround(r.textSize() - 1))));
  font.setWeight(r.textBold() ? QFont::Bold : QFont::Normal);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  field_->setFont(font);
  field_->document()->setDefaultFont(font);
  // The text's own colour; the palette's text colour is the cursor's.
  QTextCharFormat format;
  format.setForeground(ink);
  format.setFont(font);
  // Merging formats would otherwise emit textChanged and run textEdited for unchanged text.
  const QSignalBlocker block(field_);
  QTextCursor all(field_->document());
  all.select(QTextCursor::Document);
  // Three merges for three cases: the characters present, the blocks themselves (an empty one has
  // no characters), and what is typed next.
  all.mergeCharFormat(format);
  all.mergeBlockCharFormat(format);
  field_->mergeCurrentCharFormat(format);
  placeField();
}

void MindComponentText::placeField() {
  const int top = topPadding(look_.level);
  const int line = int(std::ceil(QFontMetricsF(field_->font()).lineSpacing()));
  const int lines = std::clamp(field_->document()->blockCount(), 1, 10);
  // The height is the room under the padding or that of the lines, whichever is greater: at level
  // 2 (top 18) in a box 60 high, three lines of 20 give max(42, 60) = 60. From the tenth block on
  // the lines add no more.
  field_->setGeometry(5, top, std::max(1, width() - 5), std::max(height() - top, line * lines));
}

void MindComponentText::resizeEvent(QResizeEvent *) { placeField(); }

// The node's fill as shown, over the page.
void MindComponentText::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const diagram_paint::Page page(look_.dark, look_.page);
  // The page colour goes down first, so a translucent fill blends with it and not with what lies
  // under this widget.
  p.fillRect(rect(), diagram_paint::pageColour());
  p.fillRect(rect(), diagram_paint::shownFill(look_.fill));
}

void MindComponentText::textEdited() {
  const QString text = field_->toPlainText();
  if (text == lastText_) return;  // a change of format only
  // Stored before the node is written, so a textChanged raised on the way finds equal text and
  // stops at the test above.
  lastText_ = text;
  if (field_->document()->isEmpty()) {
    // An emptied field starts again in the node's colours.
    QTextCharFormat format;
    format.setForeground(field_->palette().color(QPalette::Text));
    field_->mergeCurrentCharFormat(format);
  }
  if (policy_) policy_->setNodeText(componentId_, text);
  // The number of lines may have changed while the widget kept its size, in which case no
  // resizeEvent comes.
  placeField();
}

void MindComponentText::fitPreedit(const QString &preedit) {
  if (preedit.isEmpty()) {
    if (!beforePreedit_.isNull()) setGeometry(std::exchange(beforePreedit_, QRect()));
    return;
  }
  // Each step measures from the geometry before the widening, not the present one, so the growth
  // does not add up and a shorter pre-edit narrows the box again.
  const QRect base = beforePreedit_.isNull() ? geometry() : beforePreedit_;
  const int need = int(std::ceil(QFontMetricsF(field_->font()).horizontalAdvance(field_->toPlainText() + preedit))) + 20;
  if (need <= base.width()) {
    if (!beforePreedit_.isNull()) setGeometry(std::exchange(beforePreedit_, QRect()));
    return;
  }
  beforePreedit_ = base;
  // The halves are rounded so that no pixel is lost: base 100 and need 131 move the left edge by
  // 15 and the right edge by 16.
  setGeometry(base.adjusted(-(need - base.width()) / 2, 0, (need - base.width() + 1) / 2, 0));
}

void MindComponentText::focusTimeout() {
  // The node may have been removed during the delay.
  if (!policy_ || !policy_->component(componentId_)) return;
  if (!field_->hasFocus()) takeFocus();
  const QString text = field_->toPlainText();
  // Selected whole, a default text is replaced by the first character typed. Only the text is
  // compared, so a node given the same words by hand is selected too.
  if (text == QStringLiteral("分支主题") || text == QStringLiteral("子主题")) field_->selectAll();
}

// Inside the page the field's proxy and the view must hold the focus too.
void MindComponentText::takeFocus() {
  // The widget may have been embedded only after it was made, so the proxy is looked up again
  // here.
  watchProxy();
  if (auto *proxy = qobject_cast<QGraphicsProxyWidget *>(proxy_.data()); proxy && proxy->scene()) {
    for (QGraphicsView *view : proxy->scene()->views()) {
      if (!view->isVisible()) continue;
      if (!view->hasFocus()) view->setFocus(Qt::OtherFocusReason);
      break;
    }
    if (proxy->scene()->focusItem() != proxy) proxy->setFocus(Qt::OtherFocusReason);
  }
  field_->setFocus(Qt::OtherFocusReason);
}

// Tab is taken from the page's proxy before it moves the focus.
void MindComponentText::watchProxy() { proxy_tab::watch(this, this, proxy_); }

bool MindComponentText::handleKey(const QKeyEvent &event) {
  if (!isCommandKey(event.key())) return false;
  // A held key acts once. Its repeats still return true, or the field would insert tabs and line
  // breaks or delete text.
  if (event.isAutoRepeat()) return true;
  const QString action = event.key() == Qt::Key_Return ? QStringLiteral("Brother")
                         : event.key() == Qt::Key_Delete ? QStringLiteral("Delete")
                                                         : QStringLiteral("Add");
  if (policy_) policy_->modifyComp(componentId_, action);
  return true;
}

bool MindComponentText::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (watched == field_) {
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
      if (type == QEvent::FocusIn) watchProxy();
      const bool in = type == QEvent::FocusIn;
      // The focus going on to the next node's field stays with the map.
      QWidget *next = QApplication::focusWidget();
      // On FocusOut Qt has already named the next focus widget, so its parent tells whether the
      // focus went to another node's field.
      const bool toField = !in && next && next != field_ && next->parentWidget() &&
                           qobject_cast<MindComponentText *>(next->parentWidget());
      if (!toField)
        guarded(lcMindText, "node text focus change", [&] {
          if (policy_) policy_->onFocusChange(in);
        });
    } else if (type == QEvent::KeyPress) {
      bool handled = false;
      guarded(lcMindText, "node text key", [&] { handled = handleKey(*static_cast<QKeyEvent *>(event)); });
      if (handled) {
        event->accept();
        return true;
      }
    }
    // What was not consumed, focus events included, goes on to the field.
    return QWidget::eventFilter(watched, event);
  }
  // Tested on the field's focus, so Tab keeps its usual effect while the field does not hold the
  // keyboard.
  if (watched == proxy_ && field_->hasFocus() && proxy_tab::isTabPress(event)) {
    guarded(lcMindText, "node text key", [&] { handleKey(*static_cast<QKeyEvent *>(event)); });
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
