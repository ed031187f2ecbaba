// StyleBar: the look both flowchart style bars share. A widget as wide as
// asked and kBoxHeight high, holding a box kHeight high
// on the on-secondary colour with a shadow below it; inside the box one row
// of groups, each a row of fixed width: a bold label, drop-down boxes and
// glyph buttons. The bars derive and fill the row. A bar too narrow for the
// row wraps its groups into further rows, each kHeight more.
#pragma once
#include "diagram_editor/canvas_context/style_record.h"

#include <QColor>
#include <functional>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The theme roles a bar is painted with.
struct StyleBarColors {
  QColor surface = Qt::black;
  QColor onSurface = QColor::fromRgba(0xFF484848);
  QColor onSecondary = Qt::white;
  // Black when the theme gives none.
  QColor shadow = QColor::fromRgba(0x42000000);
  // The mind map's active bold and alignment icons.
  QColor onError = Qt::black;
  bool operator==(const StyleBarColors &) const = default;
};

// The glyphs of the bars' buttons.
enum class StyleGlyph { textColor, bold, alignLeft, alignCenter, alignRight, fill, borderColor, lineColor, palette };

// The alignment buttons of a group with the alignment each sets.
using AlignmentButtons = QList<QPair<QToolButton *, Alignment>>;

class StyleBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 40, kBoxHeight = 50, kMargin = 10, kShadow = 6;

  // from, from + step, ... (count values): the lists of the boxes.
  static QList<double> steps(double from, double step, int count) {
    QList<double> out;
    for (int i = 0; i < count; ++i) out << from + step * i;
    return out;
  }
  // "  " before each item of a drop-down box.
  static QString itemText(const QString &value) { return QStringLiteral("  ") + value; }

  // The width the row's groups take at their narrowest, its margins
  // included: a bar at least this wide shows every control in one row. A bar
  // narrower than the groups' own widths narrows each group towards what its
  // label and controls take, by its share of the room it has beyond them;
  // narrower than contentWidth(), it wraps the groups at their narrowest.
  int contentWidth() const;
  // The widest group at its narrowest with the margins: a bar at least this
  // wide shows every control, wrapped or not.
  int leastWidth() const;
  const StyleBarColors &colors() const { return colors_; }
  void setBarWidth(int width);
  // The box holding the rows (kHeight high per row, at the top).
  QWidget *box() const { return box_; }
  // The labels of the groups, left to right, as shown ("   字体:", ...).
  QList<QLabel *> groupLabels() const;
  // The drop-down boxes of the group whose label is `label`, left to right.
  QList<QComboBox *> boxesOfGroup(const QString &label) const;
  // The shown button whose tooltip is `tip`; null when none.
  QToolButton *button(const QString &tip) const;

signals:
  // A colour dialog of the bar closed (with or without a colour).
  void dialogClosed();

protected:
  StyleBar(const StyleBarColors &colors, int width, QWidget *parent);
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

  // A group of fixed width in the row, opened by its label and a gap of 8.
  QHBoxLayout *addGroup(const QString &label, int width);
  // A gap in the row between groups.
  void addGap(int width);
  // A drop-down box `width` wide listing `values` (each shown after two
  // spaces), showing `current` (-1: no current value).
  QComboBox *addBox(QHBoxLayout *group, const QStringList &values, int current, int width);
  QToolButton *addButton(QHBoxLayout *group, StyleGlyph glyph, const QString &tip, int size);
  // Paints a button's glyph in `color`.
  static void setGlyph(QToolButton *button, StyleGlyph glyph, const QColor &color, int size);
  // "左对齐", "居中" and "右对齐" (centre-left, centre, centre-right); a
  // click hands `pick` its alignment.
  AlignmentButtons addAlignments(QHBoxLayout *group, std::function<void(Alignment)> pick);
  // The bold and alignment glyphs: `on` while active, `off` otherwise.
  static void paintTextToggles(QToolButton *bold, bool isBold, const AlignmentButtons &alignments, Alignment current,
                               const QColor &on, const QColor &off);
  // Ends the row.
  void finish();

private:
  StyleBarColors colors_;
  QWidget *box_ = nullptr;
  // Each group: its label, its widget, the width it takes given room and the
  // gap before it in a row.
  struct Group {
    QLabel *label;
    QWidget *widget;
    int width;
    int gap;
  };
  // What a group's label and controls take.
  static int narrowest(const Group &g);
  // The group's own width, or what its label and controls take when more.
  static int widest(const Group &g);
  void placeGroups();
  QList<Group> groups_;
  int gaps_ = 0, nextGap_ = 0;
};
