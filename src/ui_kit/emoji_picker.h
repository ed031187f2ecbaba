// EmojiPicker: the emoji grid with its tabs (recent, then the table's groups),
// nine columns, emoji drawn at most 20 px. A pick adds the emoji to the recent
// list and is reported by `picked`. Emoji the emoji font does not draw as one
// glyph are hidden; cells draw from pictures made once per emoji.
#pragma once
#include <QStringList>
#include <QWidget>

class EmojiPicker : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTabs = 9, kColumns = 9, kTabRow = 32, kGlyph = 20;
  static inline const QString kEmptyText = QStringLiteral("没有最近使用的表情");

  explicit EmojiPicker(QWidget *parent = nullptr);

  int tab() const { return tab_; }
  void setTab(int tab);
  // The shown tab's emoji in order.
  const QStringList &cells() const { return cells_; }
  // Rereads the recent list (after it changed elsewhere) when that tab is shown.
  void reload();
  // Picks the emoji of the shown tab; answers whether it was there.
  bool pick(const QString &text);
  // Whether the emoji font draws the text as one glyph.
  static bool drawable(const QString &text);

signals:
  void picked(const QString &text);
  void tabChanged(int tab);

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *) override;

private:
  double cellSize() const;
  int rowsShown() const;
  void setScroll(double y);

  int tab_ = 0;
  double scroll_ = 0;
  QStringList cells_;
};
