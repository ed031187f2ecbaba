// SwitchButton: an on/off switch (a rounded track with a round knob) whose
// state is owned elsewhere. A click does not flip it: it emits
// switchRequested() with the wanted value, and the owner sets the state it
// then holds with setChecked(). Its caption is its accessible name.
#pragma once
#include <QAbstractButton>
#include <QColor>

class SwitchButton : public QAbstractButton {
  Q_OBJECT
public:
  explicit SwitchButton(const QString &caption, QWidget *parent = nullptr);

  // The track's colour while on (the knob is white; off is grey).
  void setOnColor(const QColor &color);
  QSize sizeHint() const override { return {46, 26}; }

signals:
  // The user asked for this value (the state is not changed here).
  void switchRequested(bool on);

protected:
  void nextCheckState() override;
  void paintEvent(QPaintEvent *event) override;

private:
  QColor onColor_{0x21, 0x96, 0xF3};
};
