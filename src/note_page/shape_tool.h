// ShapeTool: the shape picker of the drawing layer. While the controller's
// isPickPen is set, a small panel centred at the top of the page area (6
// below its top) with five shape buttons ("直线", "正方形", "矩形", "圆形",
// "椭圆"), the one in force drawn in the primary colour. A press sets that
// shape at width 4 and closes the picker. Hidden while the flag is clear.
#pragma once
#include "note_page/picker_panel.h"

#include <QList>

class EditorMachine;
class GlyphButton;

class ShapeTool : public PickerPanel {
  Q_OBJECT
public:
  static constexpr int kButton = 34, kPadding = 6;
  struct Colors {
    QColor background, primary, surface;
  };
  explicit ShapeTool(EditorMachine *em, QWidget *parent = nullptr);

  // Shows the panel while the flag is set, its tool in force marked; placed
  // in a page area areaWidth wide.
  void refresh(bool paintOnTop, const Colors &colors, int areaWidth);
  const QList<GlyphButton *> &buttons() const { return buttons_; }
  QStringList current() const;

private:
  EditorMachine *em_;
  QList<GlyphButton *> buttons_;
};
