/*
 * Stacks the title row above the rich text view and sizes the board to hold both. refresh() stores
 * the page's Look, applies its changes and ends in fit(); a new content height from the editor
 * also runs fit(), which takes the width from the stored Look. Until the first refresh() that
 * width is 0. The title strip counts towards the height even while the row is hidden.
 */
#include "note_page/editor_board.h"

#include "base/connect_guarded.h"
#include "editor/editor_machine.h"
#include "rich_editor/view/rich_editor.h"
#include "note_page/title_field.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcBoard, "note_page.board", QtWarningMsg)

namespace note_page {

namespace {
constexpr int kEmojiBox = 30, kEmojiPad = 2, kTitleMin = 138, kTitleLess = 168, kRowTop = 1;

// The emoticon of the "插入图标" button; transparent while the title lacks the focus.
QIcon emoticon(const QColor &color) {
  QPixmap pm(QSize(20, 20) * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  if (color.alpha() == 0) return QIcon(pm);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QRectF(2, 2, 16, 16));
  p.setBrush(color);
  p.drawEllipse(QPointF(7.3, 8), 0.9, 0.9);
  p.drawEllipse(QPointF(12.7, 8), 0.9, 0.9);
  p.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc runs from
  // 200 to 340 degrees through the bottom at 270, which makes the smile.
  p.drawArc(QRectF(6, 8, 8, 6), 200 * 16, 140 * 16);
  return QIcon(pm);
}
}  // namespace

EditorBoard::EditorBoard(RichEditor *editor, std::shared_ptr<TitleController> title,
                         std::function<void(QString)> onTitle, QWidget *parent)
    : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("editorBoard"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);

  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("titleRow"));
  emoji_ = new QToolButton(row_);
  emoji_->setObjectName(QStringLiteral("titleEmoji"));
  emoji_->setToolTip(QStringLiteral("插入图标"));
  emoji_->setAutoRaise(true);
  emoji_->setIconSize(QSize(20, 20));
  // A click must not take the focus from the title field, since the icon is drawn only while the
  // title has it.
  emoji_->setFocusPolicy(Qt::NoFocus);
  emoji_->setIcon(emoticon(Qt::transparent));
  connectGuarded(emoji_, &QToolButton::clicked, this, lcBoard, "title emoji", [this] {
    if (titleRowShown() && onEmoji_) onEmoji_();
  });
  title_ = makeTitleField(QStringLiteral("titleField"), row_);
  bindTitle(*title_, title, std::move(onTitle));

  // From here on the board is the editor's parent and deletes it along with itself.
  editor_->setParent(this);
  editor_->setAutoFillBackground(false);
  editor_->move(0, kTitleHeight);
  // fit() sizes the text; showing the board must not size it by its hint,
  // which would lay the note out at a width it is never shown at.
  editor_->resize(editor_->size());
  connectGuarded(editor_, &EditorView::contentHeightChanged, this, [this] { fit(); });
}

EditorBoard::~EditorBoard() = default;

// isHidden() tells of the row's own state, so the answer holds even while the board or a parent of
// it is not visible.
bool EditorBoard::titleRowShown() const { return !row_->isHidden(); }

QColor EditorBoard::hintColor(bool dark) { return dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138); }

void EditorBoard::refresh(const Look &look) {
  const Look before = look_;
  look_ = look;
  row_->setVisible(look.onTop);
  styleTitle(*title_, look.textColor, hintColor(look.dark), look.family);
  if (look.textWidth != before.textWidth) {
    // The view takes its width first, so that the text is laid out once, at
    // the width it is shown at, not first at the view's initial width.
    if (editor_->width() != look.textWidth) editor_->resize(look.textWidth, editor_->height());
    editor_->setMaxWidth(look.textWidth);
  }
  const QColor icon = look.titleFocused ? look.textColor : QColor(Qt::transparent);
  // iconFor_ lets the first pass through; later the icon is redrawn only for a different colour. A
  // new text colour costs nothing while the title lacks the focus, as the icon stays transparent.
  if (!iconFor_ || icon != iconColor_) {
    iconFor_ = true;
    iconColor_ = icon;
    emoji_->setIcon(emoticon(icon));
  }
  fit();
}

int EditorBoard::titleFieldHeight(const QLineEdit &field) { return std::max(field.sizeHint().height(), 30); }

// For a field 30 high without legacy offsets: x = 54 + 30 = 84 and y = 1 + (49 - 1 - 30) / 2 = 10.
QPoint EditorBoard::titleFieldPos(bool legacyOffsets, int fieldHeight) {
  return {titleLeft(legacyOffsets) + kEmojiBox, kRowTop + (kTitleHeight - kRowTop - fieldHeight) / 2};
}

void EditorBoard::placeTitleRow() {
  const int w = look_.textWidth;
  row_->setGeometry(0, 0, w, kTitleHeight);
  const int left = titleLeft(look_.legacyOffsets);
  const int inner = kTitleHeight - kRowTop;
  emoji_->setGeometry(left, kRowTop + (inner - (kEmojiBox - kEmojiPad)) / 2, kEmojiBox - kEmojiPad,
                      kEmojiBox - kEmojiPad);
  // A board 900 wide gives a title of 732; at 300 the difference would be 132, so the minimum of
  // 138 applies.
  const int titleWidth = std::max(kTitleMin, w - kTitleLess);
  const int fieldHeight = titleFieldHeight(*title_);
  title_->setGeometry(QRect(titleFieldPos(look_.legacyOffsets, fieldHeight), QSize(titleWidth, fieldHeight)));
}

// Content 200 high still gets 600, which makes the board 649 high; the upper bound keeps board and
// title strip together within kMaxLayerSide. The size checks skip resizes that change nothing, so
// a repeated call settles.
void EditorBoard::fit() {
  const int width = look_.textWidth;
  const int textHeight = std::clamp(editor_->contentHeight(), kMinTextHeight, kMaxLayerSide - kTitleHeight);
  if (editor_->size() != QSize(width, textHeight)) editor_->resize(width, textHeight);
  placeTitleRow();
  const QSize s(width, kTitleHeight + textHeight);
  if (size() != s) resize(s);
}

}  // namespace note_page
