// InsertPanel: the insert popup of the text layer. Every entry of the tool
// list as a row 44 high (its picture, its name and " ( key | md )") in a box
// 400 wide and at most 420 high, the highlighted entry's row on the outline
// colour. The rows are painted from data made once; moving the highlight
// repaints the two rows concerned. The list scrolls with the wheel and with
// setScrollOffset (the page's UP and DOWN keys). A tap on a row hands its
// type to the tool callback. The popup keeps no state of the note's: the page
// hands it the highlight, place and visibility read from the controller.
#pragma once
#include "note_page/panel_frame.h"
#include "utils/tool_list.h"

#include <QFont>
#include <functional>

class InsertPanel : public PanelFrame {
  Q_OBJECT
public:
  using ToolCallback = std::function<void(const QString &type)>;
  struct Colors {
    QColor secondary, outline, line, surface, shadow;
    QFont font;  // the small body style
    bool operator==(const Colors &) const = default;
  };

  InsertPanel(const QList<tools::ToolEntry> &entries, ToolCallback onTool, QWidget *parent = nullptr);

  void setColors(const Colors &colors);
  // Repaints the rows of the old and the new highlight only.
  void setHighlighted(const QString &type);
  const QString &highlighted() const { return highlighted_; }
  // The list's offset, kept within its range.
  void setScrollOffset(double offset);
  double scrollOffset() const { return offset_; }
  double maxScrollOffset() const;
  // The types of the rows, in list order.
  QStringList rows() const;
  // The part of that type's row shown in the box (widget coordinates); empty
  // when it is scrolled out of view or there is no such row.
  QRect visibleRowRect(const QString &type) const;

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

private:
  int rowAt(QPoint p) const;
  QRect rowRect(int row) const;  // unclipped, widget coordinates
  QRect listRect() const;        // inside the border
  void paintRow(QPainter &p, int row) const;

  QList<tools::ToolEntry> entries_;
  ToolCallback onTool_;
  Colors colors_;
  QString highlighted_;
  double offset_ = 0;
  int pressedRow_ = -1;
};
