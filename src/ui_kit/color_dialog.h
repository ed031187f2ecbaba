// ColorDialog: the card of the colour dialog. The main colours of the palette
// (color_palette.h) as round swatches 45 across with a spacing of 9, wrapped
// in centred lines; below them the shades of the chosen main colour. A tap on
// a main colour chooses it and shows its shades, a tap on a shade chooses the
// shade; the chosen colour carries the check mark. "确认" answers the chosen
// colour (none when nothing was chosen and the dialog opened without one),
// "取消" answers none. DialogService::color() shows it over the window.
// A derived dialog may offer its own plain circles without shades and
// answer something else for the chosen colour (ColorDialogSpecific).
#pragma once
#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class ColorSwatch;
class SmallOutlineBtn;

class ColorDialog : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSpacing = 9, kPerLine = 6;
  struct Colors {
    QColor background;  // the card
    QColor primary;     // the buttons
  };
  ColorDialog(std::optional<QColor> color, const Colors &colors, QWidget *parent = nullptr);

  std::optional<QColor> shadeColor() const { return shadeColor_; }
  // The main colour whose shades are shown; none before a choice when the
  // starting colour is not in the palette.
  std::optional<int> mainIndex() const { return main_; }
  const QList<ColorSwatch *> &mainSwatches() const { return mains_; }
  const QList<ColorSwatch *> &shadeSwatches() const { return shades_; }
  SmallOutlineBtn *cancelButton() const { return cancel_; }
  SmallOutlineBtn *okButton() const { return ok_; }

signals:
  // Emitted once: the confirmed colour, or none.
  void answered(std::optional<QColor> color);

protected:
  // Plain circles without shades: `marked` carries the check mark at first,
  // but nothing is chosen until a circle is clicked.
  ColorDialog(const QList<QColor> &circles, std::optional<QColor> marked, const Colors &colors, QWidget *parent);
  // What "确认" answers for the chosen colour.
  virtual QColor answerOf(const QColor &chosen) const { return chosen; }
  void paintEvent(QPaintEvent *event) override;

private:
  void makeButtons();
  void chooseMain(int index);
  void choose(const QColor &c);
  void showShades();
  void mark();
  void answer(std::optional<QColor> c);
  // Places the swatches in centred lines from y; answers the height used.
  int placeLines(const QList<ColorSwatch *> &swatches, int y);
  void place();

  Colors colors_;
  std::optional<QColor> shadeColor_;
  // The colour carrying the check mark.
  std::optional<QColor> marked_;
  bool plain_ = false;
  std::optional<int> main_;
  QList<ColorSwatch *> mains_, shades_;
  SmallOutlineBtn *cancel_ = nullptr;
  SmallOutlineBtn *ok_ = nullptr;
  bool answered_ = false;
};
