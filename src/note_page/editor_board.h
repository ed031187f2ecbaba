// note_page::EditorBoard: the title-and-text board of the note page. With the
// text layer on top a 49-high title row: padded 54 on the left (38 for a note
// of the legacy-offsets versions), the button "插入图标" in a box 30 wide (its
// emoticon drawn only while the title field has the focus; a tap toggles the
// title's emoji panel) and the title field (hint "请输入标题" in white at 70 %
// in the dark theme, black at 54 % in the light one) as wide as the board
// less 168, at least 138. With another layer on top an empty strip of the
// same height, so the text keeps its place. Below it the text layer's editor
// view, the text width wide and as high as its content (at least 600). The
// board sits on the canvas at (0, 0); the canvas transform scrolls and zooms
// it. An image export captures it as it is (the capture fills the background).
#pragma once
#include "note_page/layer_order.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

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

  // What the page hands the board at each refresh.
  struct Look {
    int textWidth = 0;
    bool onTop = true;         // the title row is shown
    bool titleFocused = false;
    bool legacyOffsets = false;
    bool dark = false;
    QColor textColor;          // the title's text and the emoji button's icon
    QString family;
    bool operator==(const Look &) const = default;
  };

  // The board shows editor (adopted) below its title row; onTitle is called
  // with the title field's text after every edit of it.
  EditorBoard(RichEditor *editor, std::shared_ptr<TitleController> title, std::function<void(QString)> onTitle,
              QWidget *parent = nullptr);
  ~EditorBoard() override;

  void refresh(const Look &look);
  // A tap on "插入图标" while the title row is shown.
  void setEmojiHandler(std::function<void()> onEmoji) { onEmoji_ = std::move(onEmoji); }
  RichEditor *editor() const { return editor_; }
  QLineEdit *titleField() const { return title_; }
  QToolButton *emojiButton() const { return emoji_; }
  bool titleRowShown() const;
  // Whether the emoji button's icon is drawn (the title has the focus).
  bool emojiIconShown() const { return look_.titleFocused; }
  // The hint colour of the title field in a theme.
  static QColor hintColor(bool dark);
  // The title row's left padding: 38 with the legacy offsets, else 54.
  static int titleLeft(bool legacyOffsets) { return legacyOffsets ? 38 : 54; }
  // The height of a title field and where it sits on the canvas: after the
  // emoji box, centred in the title row. The canvas title of the other layers
  // takes the same place, so the title never moves when the layer changes.
  static int titleFieldHeight(const QLineEdit &field);
  static QPoint titleFieldPos(bool legacyOffsets, int fieldHeight);

private:
  void fit();
  void placeTitleRow();

  RichEditor *editor_;
  QWidget *row_ = nullptr;
  QToolButton *emoji_ = nullptr;
  QLineEdit *title_ = nullptr;
  std::function<void()> onEmoji_;
  Look look_;
  bool iconFor_ = false;
  QColor iconColor_;
};

}  // namespace note_page
