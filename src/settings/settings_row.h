// One row of the settings page: a title with an optional subtitle under it
// and, right of the title, the action word in the hint colour followed by an
// arrow. A click on the right part (everything right of the title) emits
// activated() when the row is editable. The row is retained: the page re-texts,
// shows and hides it in place.
#pragma once
#include <QColor>
#include <QWidget>

class QLabel;

class SettingsRow : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 500;

  SettingsRow(const QString &title, const QString &subtitle, const QString &action, bool editable,
              QWidget *parent = nullptr);

  QString title() const;
  // "" when the row has no subtitle.
  QString subtitle() const;
  QString action() const;
  bool isEditable() const { return editable_; }
  // The clickable right part.
  QWidget *actionArea() const { return actionArea_; }

  void setSubtitle(const QString &subtitle);
  // Text colour (titles and subtitles) and the hint colour of the action word.
  void setColors(const QColor &text, const QColor &hint);

signals:
  void activated();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QLabel *title_ = nullptr;
  QLabel *subtitle_ = nullptr;
  QLabel *action_ = nullptr;
  QLabel *arrow_ = nullptr;
  QWidget *actionArea_ = nullptr;
  bool editable_ = true;
  bool pressed_ = false;
};
