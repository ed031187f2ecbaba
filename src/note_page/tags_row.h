// TagsRow: the open note's tags at the bottom right of the page area, a row
// 30 high with one chip per tag in the note's order: "#" + the tag as plain
// text (12 px, letter spacing 0.5; markup shows literally) and a small clear
// button "删除标签". The row is never wider than the width it is given: more
// chips scroll sideways (the wheel scrolls them). A clear press only says
// which tag (removeRequested); removeNoteTag does the removal.
#pragma once
#include <QScrollArea>
#include <QStringList>
#include <memory>

class Entity;
class NoteMachine;
class QHBoxLayout;
class QToolButton;

class TagsRow : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int kHeight = 30;
  static constexpr int kChipHeight = 22;

  explicit TagsRow(QWidget *parent = nullptr);

  // Rebuilds the chips only when the tags differ from those shown.
  void setTags(const QStringList &tags);
  const QStringList &tags() const { return tags_; }
  void setColors(const QColor &fill, const QColor &border, const QColor &text);
  // The row's width for at most maxWidth: the chips' width or less.
  int widthFor(int maxWidth) const;
  // The clear button of the chip of tag i.
  QToolButton *clearButton(int i) const;

signals:
  void removeRequested(const QString &tag);

protected:
  void wheelEvent(QWheelEvent *event) override;

private:
  QWidget *content_ = nullptr;
  QHBoxLayout *chips_ = nullptr;
  QStringList tags_;
  QString style_;
};

// Removes `tag` from the note: when the note carries it, the note is written
// without it and the removal is reported to the web service; then the tag
// leaves the store's tag list unless another live note carries it, and the
// index is written.
void removeNoteTag(NoteMachine &store, const std::shared_ptr<const Entity> &note, const QString &tag);
