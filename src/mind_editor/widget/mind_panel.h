// MindPanel: the mind map's two buttons at the end of the canvas panel,
// "更换模式" and "更换风格", each with a column of three choices that rises
// above it while open. Opening one column closes the other; a layout choice
// closes both, a theme choice the theme column. The choices run the map's
// layout and theme switches (mind_theme.h) on the layer's policy set; one
// that has gone makes them do nothing. The columns start closed.
#pragma once
#include <QPointer>
#include <QRgb>
#include <QWidget>

class MindOptionIcon;
class MindPolicySet;

class MindPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kGap = 8;  // between the circles of a column
  static constexpr QRgb kOpen = 0xFF448AFF;
  struct Colors {
    QRgb onSecondary = 0xFFFFFFFF;
    QRgb surface = 0xFF000000;
    bool dark = false;
    bool operator==(const Colors &) const = default;
  };
  // `spacing` lies between the two buttons.
  MindPanel(MindPolicySet *policy, int spacing, QWidget *parent = nullptr);

  bool showModel() const { return showModel_; }
  bool showTheme() const { return showTheme_; }
  void setColors(const Colors &colors);
  // The shown buttons' tooltips, bottom row first, then the open column from the top.
  QStringList shownTips() const;
  MindOptionIcon *button(const QString &tip) const;

signals:
  // A column opened or closed: the panel's height changed.
  void columnsChanged();

private:
  enum Choice { leftRight, right, down, dark, blue, rainbow, count };
  void toggle(bool model);
  void choose(int choice);
  void setColumns(bool model, bool theme);
  void relayout();

  QPointer<MindPolicySet> policy_;
  int spacing_;
  Colors colors_;
  bool showModel_ = false;
  bool showTheme_ = false;
  MindOptionIcon *modelButton_ = nullptr;
  MindOptionIcon *themeButton_ = nullptr;
  QList<MindOptionIcon *> choices_;
};
