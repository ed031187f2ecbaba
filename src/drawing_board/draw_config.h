// DrawConfig: the pen configuration of the drawing layer (tool, colours,
// width, whether pointers draw, theme). A change notifier: set() assigns the
// fields it is given and always emits changed(); a field cannot be set back
// to "none" through it, so a chosen colour stays chosen.
#pragma once
#include "drawing_board/paint_type.h"

#include <QColor>
#include <QObject>
#include <optional>

class DrawConfig : public QObject {
  Q_OBJECT
public:
  // The named arguments of set(); absent ones are left as they are.
  struct Change {
    std::optional<PaintType> paintType{};
    std::optional<QColor> normalColor{};
    std::optional<QColor> color{};
    std::optional<QColor> lastColor{};
    std::optional<double> thickness{};
    std::optional<bool> active{};
    std::optional<bool> isDark{};
  };

  explicit DrawConfig(QColor normalColor = QColor(0xFF000000u), QObject *parent = nullptr);

  void set(const Change &change);
  // Emits changed() without changing a field (a new background picture).
  void notify() { emit changed(); }

  PaintType paintType() const { return paintType_; }
  // The colour in force: the chosen one, else normalColor.
  QColor color() const { return color_.value_or(normalColor_); }
  std::optional<QColor> chosenColor() const { return color_; }
  QColor normalColor() const { return normalColor_; }
  std::optional<QColor> lastColor() const { return lastColor_; }
  double thickness() const { return thickness_; }
  bool active() const { return active_; }
  bool isDark() const { return isDark_; }

signals:
  void changed();

private:
  PaintType paintType_ = PaintType::smoothLine;
  std::optional<QColor> color_;
  QColor normalColor_;
  std::optional<QColor> lastColor_;
  double thickness_ = 1.6;
  bool active_ = false;
  bool isDark_ = false;
};
