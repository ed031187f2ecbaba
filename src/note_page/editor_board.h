// note_page::EditorBoard: the title-and-text board of the note page. With the
// text layer on top a 49-high title row (an emoji button "插入图标", not
// active yet, and the title field, hint "请输入标题"); with another layer on
// top an empty strip of the same height, so the text keeps its place. Below
// it the text layer's editor view, the text width wide and as high as its
// content (at least 600). The board sits on the canvas at (0, 0); the canvas
// transform scrolls and zooms it.
#pragma once
#include "note_page/layer_order.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QToolButton;
class RichEditor;
class TitleController;

namespace note_page {

class EditorBoard : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTitleHeight = 49;
  static constexpr int kMinTextHeight = 600;
  static constexpr int kTextInset = 38;

  // The board shows editor (adopted) below its title row; onTitle is called
  // with the title field's text after every edit of it.
  EditorBoard(RichEditor *editor, std::shared_ptr<TitleController> title, std::function<void(QString)> onTitle,
              QWidget *parent = nullptr);
  ~EditorBoard() override;

  // Width F of the text, whether the text layer is on top, the text and hint
  // colours of the title and its font family (the theme's).
  void refresh(int textWidth, bool onTop, const QColor &textColor, const QColor &hintColor, const QString &family);
  RichEditor *editor() const { return editor_; }
  QLineEdit *titleField() const { return title_; }
  QToolButton *emojiButton() const { return emoji_; }
  bool titleRowShown() const;

private:
  void fit();

  RichEditor *editor_;
  QWidget *row_ = nullptr;
  QToolButton *emoji_ = nullptr;
  QLineEdit *title_ = nullptr;
  int width_ = 0;
};

}  // namespace note_page
