#include "flow_editor/widget/overlay/component_text.h"

#include "base/guarded.h"
#include "diagram_editor/utils/painters.h"
#include "flow_editor/policy/flow_policy_set.h"
#include "flow_editor/widget/overlay/flow_editors.h"
#include "ui_kit/ime.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcFlowEditors)

namespace flow {

namespace {
constexpr int kLeft = 5, kTop = 25, kMaxLines = 5;
constexpr qsizetype kLongText = 2000;
}

ComponentText::ComponentText(FlowPolicySet &set, std::shared_ptr<ComponentData> component, QWidget *parent)
    : QWidget(parent), set_(&set), component_(component), id_(component->id) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  field_ = new QPlainTextEdit(this);
  field_->setObjectName(QStringLiteral("componentText"));
  field_->setFrameShape(QFrame::NoFrame);
  field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  field_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  field_->viewport()->setAutoFillBackground(false);
  field_->setAutoFillBackground(false);
  field_->document()->setDocumentMargin(0);
  restyle();
  setWrapMode(component->dynamicData().text().size());
  field_->setPlainText(component->dynamicData().text());
  field_->moveCursor(QTextCursor::End);
  // Before the layout sees the change.
  connect(field_->document(), &QTextDocument::contentsChange, this, guard(lcFlowEditors, "component text wrap", [this] {
            setWrapMode(field_->document()->characterCount());
          }));
  connect(field_, &QPlainTextEdit::textChanged, this, guard(lcFlowEditors, "component text", [this] { onTextChanged(); }));
  connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          guard(lcFlowEditors, "component text layout", [this] { relayout(); }));
  field_->installEventFilter(this);
  handle_ = component->addListener([this] { onComponentChanged(); });
  focus_ = new FocusRequest(field_);
  focus_->request();
  // A dialog over the chart closed: the field takes the keyboard again.
  connect(&set, &LayerPolicySet::textFocusWanted, this, [this] { focus_->request(); });
}

ComponentText::~ComponentText() {
  if (auto c = component_.lock()) c->removeListener(handle_);
}

bool ComponentText::isLive() const {
  const auto c = component_.lock();
  return c && set_ && set_->isInitialized() && set_->canvasReader().model->getAllComponents().value(id_) == c;
}

void ComponentText::onTextChanged() {
  if (!isLive()) {
    // Its component went (undo, a delete): the editor goes without writing.
    hide();
    return;
  }
  const auto c = component_.lock();
  const QString text = field_->toPlainText();
  relayout();
  if (text.isEmpty() != c->dynamicData().text().isEmpty()) update();  // the hint
  if (text == c->dynamicData().text()) return;
  c->dynamicData().setText(text);
  c->notifyListeners();
}

// Lines break between words, else anywhere; a long text breaks anywhere: the
// search for a word boundary in a long run without one costs a scan of the
// rest of the run for every line.
void ComponentText::setWrapMode(qsizetype length) {
  const QTextOption::WrapMode mode =
      length > kLongText ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  QTextOption option = field_->document()->defaultTextOption();
  if (option.wrapMode() == mode && option.alignment() == Qt::AlignHCenter) return;
  option.setAlignment(Qt::AlignHCenter);
  option.setWrapMode(mode);
  field_->document()->setDefaultTextOption(option);
}

void ComponentText::onComponentChanged() {
  restyle();
  // Every rebuild asks for the focus again.
  focus_->request();
}

void ComponentText::restyle() {
  const auto c = component_.lock();
  if (!c || !c->hasDynamicData()) return;
  const StyleRecord &r = c->dynamicData();
  if (textColor_ == r.textColor() && textSize_ == r.textSize() && bold_ == r.textBold() && textColor_ != 0) return;
  textColor_ = r.textColor();
  textSize_ = r.textSize();
  bold_ = r.textBold();
  QFont font = QGuiApplication::font();
  const double px = textSize_ - 1;
  font.setPixelSize(std::isfinite(px) ? std::clamp(int(std::lround(px)), 1, 1000) : 11);
  font.setWeight(bold_ ? QFont::Bold : QFont::Normal);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  field_->setFont(font);
  // The text shows as the shape paints it, on the page of the canvas.
  const CanvasTheme theme = canvasTheme();
  const diagram_paint::Page page(theme.dark, theme.page);
  const QRgb fill = r.color();
  const std::optional<QRgb> under =
      qAlpha(fill) == 255 ? std::optional<QRgb>(diagram_paint::shownFill(fill).rgba()) : std::nullopt;
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, diagram_paint::shown(textColor_, 4.5, under));
  palette.setColor(QPalette::PlaceholderText, hintColor());
  field_->setPalette(palette);
  relayout();
}

CanvasTheme ComponentText::canvasTheme() const { return DiagramEditorCanvas::themeAbove(parentWidget()); }

QColor ComponentText::hintColor() const {
  return QColor::fromRgba(canvasTheme().dark ? 0x8AFFFFFFu : 0x61000000u);
}

QRect ComponentText::fieldBox() const {
  const QRect inner = rect().adjusted(kLeft, kTop, 0, 0);
  int lines = 0;
  for (QTextBlock b = field_->document()->begin(); b.isValid() && lines < kMaxLines; b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  lines = std::clamp(lines, 1, kMaxLines);
  const double lineHeight = QFontMetricsF(field_->font()).lineSpacing();
  // One line at least; more only as far as the box reaches.
  const int height = std::min(int(std::ceil(lineHeight * lines)) + 2,
                              std::max(inner.height(), int(std::ceil(lineHeight)) + 2));
  return QRect(inner.left(), inner.top() + (inner.height() - height) / 2, std::max(0, inner.width()), height);
}

void ComponentText::relayout() {
  const QRect box = fieldBox();
  if (field_->geometry() != box) field_->setGeometry(box);
  const QRegion area = QRegion(box) - holes_;
  // An empty mask would mean no mask at all.
  setMask(area.isEmpty() ? QRegion(-1, -1, 1, 1) : area);
}

void ComponentText::setPointerHoles(const QRegion &holes) {
  if (holes == holes_) return;
  holes_ = holes;
  relayout();
}

void ComponentText::resizeEvent(QResizeEvent *) { relayout(); }

// Going away, the field gives its focus up while its focus callback can still run.
void ComponentText::hideEvent(QHideEvent *) {
  if (field_->hasFocus()) field_->clearFocus();
}

// The hint, centred under the transparent field while it is empty and shows no pre-edit.
void ComponentText::paintEvent(QPaintEvent *) {
  if (!field_->document()->isEmpty() || ime::hasPreedit(*field_->document())) return;
  QPainter p(this);
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(hintColor());
  p.drawText(field_->geometry(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("请输入文本"));
}

bool ComponentText::eventFilter(QObject *watched, QEvent *event) {
  if (watched != field_) return QWidget::eventFilter(watched, event);
  bool consumed = false;
  guarded(lcFlowEditors, "component text event", [&] {
    switch (event->type()) {
    case QEvent::KeyPress: {
      const auto *key = static_cast<QKeyEvent *>(event);
      // Delete removes the whole component, wherever the caret is.
      if (key->key() == Qt::Key_Delete && !key->isAutoRepeat()) {
        if (isLive()) set_->componentWidgets().modifyComp(id_, QStringLiteral("Delete"));
        consumed = true;
      } else if (key->key() == Qt::Key_D && (key->modifiers() & Qt::ControlModifier)) {
        // Some platforms bind Ctrl+D to deleting a character: it copies the
        // shape instead, in the page's key handler.
        event->ignore();
        consumed = true;
      }
      break;
    }
    case QEvent::InputMethod:
      update();  // the hint comes and goes with the pre-edit
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (set_) set_->componentWidgets().onFocusChange(event->type() == QEvent::FocusIn);
      break;
    default:
      break;
    }
  });
  return consumed || QWidget::eventFilter(watched, event);
}

}  // namespace flow
