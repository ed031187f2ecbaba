// EmojiPicker: the emoji grid with its tabs (recent, then the table's groups),
// nine columns, emoji drawn at most 20 px. A pick adds the emoji to the recent
// list and is reported by `picked`. A long press on a cell whose emoji takes
// skin tones (a grey corner mark shows which) opens the tone dialog over the
// grid: the emoji and its toned forms in a white row; a tap there picks, a tap
// elsewhere closes it. Emoji the emoji font does not draw as one glyph are
// hidden; cells draw from pictures made once per emoji, the rows in view only.
#pragma once
#include <QStringList>
#include <QWidget>

class QTimer;

class EmojiPicker : public QWidget {
  Q_OBJECT
public:
  static constexpr int kTabs = 9, kColumns = 9, kTabRow = 32, kGlyph = 20, kLongPressMs = 500;
  static inline const QString kEmptyText = QStringLiteral("没有最近使用的表情");

  explicit EmojiPicker(QWidget *parent = nullptr);

  int tab() const { return tab_; }
  void setTab(int tab);
  // The shown tab's emoji in order.
  const QStringList &cells() const { return cells_; }
  // Reads the shown tab's emoji again (the recent list after it changed
  // elsewhere); the first showing reads them.
  void reload();
  // Picks an emoji of the shown tab or of the open tone dialog; answers
  // whether it was there.
  bool pick(const QString &text);
  // Whether the emoji font draws the text as one glyph.
  static bool drawable(const QString &text);

  // Where cell `index` of the shown tab lies (it may be scrolled out of view),
  // and where tab `tab`'s icon lies.
  QRectF cellRect(qsizetype index) const;
  QRectF tabRect(int tab) const;
  // The choices of the open tone dialog (the emoji, then its toned forms),
  // empty while it is closed, and where choice `index` lies.
  const QStringList &toneChoices() const { return toneChoices_; }
  QRectF toneRect(qsizetype index) const;

signals:
  void picked(const QString &text);
  void tabChanged(int tab);
  void toneDialogChanged(bool open);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void resizeEvent(QResizeEvent *) override;
  void showEvent(QShowEvent *) override;

private:
  double cellSize() const;
  int rowsShown() const;
  void setScroll(double y);
  qsizetype cellAt(QPointF at) const;
  qsizetype toneAt(QPointF at) const;
  QStringList tonesOfCell(qsizetype index) const;
  void openToneDialog();
  void closeToneDialog();
  void paintToneDialog(QPainter &p) const;

  bool loaded_ = false;
  int tab_ = 0;
  double scroll_ = 0;
  QStringList cells_;
  QTimer *longPress_ = nullptr;
  qsizetype pressed_ = -1;
  qsizetype toneCell_ = -1;
  bool heldOpen_ = false;
  QStringList toneChoices_;
};
