#include "note_page/editor_board.h"

#include "base/connect_guarded.h"
#include "editor/editor_machine.h"
#include "rich_editor/view/rich_editor.h"
#include "ui_kit/fonts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace note_page {

EditorBoard::EditorBoard(RichEditor *editor, std::shared_ptr<TitleController> title,
                         std::function<void(QString)> onTitle, QWidget *parent)
    : QWidget(parent), editor_(editor), titleController_(std::move(title)) {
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
  title_ = new QLineEdit(row_);
  title_->setObjectName(QStringLiteral("titleField"));
  title_->setPlaceholderText(QStringLiteral("请输入标题"));
  title_->setFrame(false);
  title_->setAttribute(Qt::WA_TranslucentBackground);
  line->addWidget(emoji_);
  line->addWidget(title_, 1);
  if (titleController_) {
    title_->setText(titleController_->text());
    titleListener_ = titleController_->addListener([this] {
      if (title_->text() != titleController_->text()) title_->setText(titleController_->text());
    });
  }
  connectGuarded(title_, &QLineEdit::textEdited, this, [this, onTitle = std::move(onTitle)](const QString &text) {
    if (titleController_) titleController_->setText(text);
    if (onTitle) onTitle(text);
  });

  editor_->setParent(this);
  editor_->setAutoFillBackground(false);
  editor_->move(0, kTitleHeight);
  connectGuarded(editor_, &EditorView::contentHeightChanged, this, [this] { fit(); });
}

EditorBoard::~EditorBoard() {
  if (titleController_) titleController_->removeListener(titleListener_);
}

bool EditorBoard::titleRowShown() const { return !row_->isHidden(); }

void EditorBoard::refresh(int textWidth, bool onTop, const QColor &textColor, const QColor &hintColor,
                          const QString &family) {
  row_->setVisible(onTop);
  // The theme's family, bold: the page's scene does not pass the window's font on.
  QFont f(family.isEmpty() ? fonts::kDefaultFamily : family);
  f.setPixelSize(22);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  if (title_->font() != f) title_->setFont(f);
  QPalette p = title_->palette();
  p.setColor(QPalette::Text, textColor);
  p.setColor(QPalette::PlaceholderText, hintColor);
  p.setColor(QPalette::Base, Qt::transparent);
  title_->setPalette(p);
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
