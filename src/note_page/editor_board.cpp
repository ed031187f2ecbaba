#include "note_page/editor_board.h"

#include "base/connect_guarded.h"
#include "editor/editor_machine.h"
#include "rich_editor/view/rich_editor.h"
#include "note_page/title_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace note_page {

EditorBoard::EditorBoard(RichEditor *editor, std::shared_ptr<TitleController> title,
                         std::function<void(QString)> onTitle, QWidget *parent)
    : QWidget(parent), editor_(editor) {
  setObjectName(QStringLiteral("editorBoard"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);

  row_ = new QWidget(this);
  row_->setObjectName(QStringLiteral("titleRow"));
  auto *line = new QHBoxLayout(row_);
  line->setContentsMargins(kTextInset - 30, 0, kTextInset, 0);
  line->setSpacing(4);
  emoji_ = new QToolButton(row_);
  emoji_->setObjectName(QStringLiteral("titleEmoji"));
  emoji_->setToolTip(QStringLiteral("插入图标"));
  emoji_->setText(QStringLiteral("☺"));
  emoji_->setAutoRaise(true);
  emoji_->setFixedSize(26, 26);
  emoji_->setFocusPolicy(Qt::NoFocus);
  title_ = makeTitleField(QStringLiteral("titleField"), row_);
  line->addWidget(emoji_);
  line->addWidget(title_, 1);
  bindTitle(*title_, title, std::move(onTitle));

  editor_->setParent(this);
  editor_->setAutoFillBackground(false);
  editor_->move(0, kTitleHeight);
  connectGuarded(editor_, &EditorView::contentHeightChanged, this, [this] { fit(); });
}

EditorBoard::~EditorBoard() = default;

bool EditorBoard::titleRowShown() const { return !row_->isHidden(); }

void EditorBoard::refresh(int textWidth, bool onTop, const QColor &textColor, const QColor &hintColor,
                          const QString &family) {
  row_->setVisible(onTop);
  styleTitle(*title_, textColor, hintColor, family);
  if (textWidth != width_) {
    width_ = textWidth;
    editor_->setMaxWidth(textWidth);
  }
  fit();
}

void EditorBoard::fit() {
  const int textHeight = std::clamp(editor_->contentHeight(), kMinTextHeight, kMaxLayerSide - kTitleHeight);
  if (editor_->size() != QSize(width_, textHeight)) editor_->resize(width_, textHeight);
  row_->setGeometry(0, 0, width_, kTitleHeight);
  const QSize s(width_, kTitleHeight + textHeight);
  if (size() != s) resize(s);
}

}  // namespace note_page
