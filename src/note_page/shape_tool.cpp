/*
 * Offers one button per entry of the shared shape list and applies the pressed one to the open
 * note's drawing controller. Buttons, glyphs and shapes are matched by index alone. No choice is
 * stored here: current and refresh read the paint type from the controller.
 */
#include "note_page/shape_tool.h"

#include "base/connect_guarded.h"
#include "drawing_board/drawing_controller.h"
#include "editor/drawing_tools.h"
#include "editor/editor_machine.h"
#include "ui_kit/glyph_button.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShapeTool, "note_page.shape_tool", QtWarningMsg)

namespace {
// Read by position in drawing_tools::shapes(), so it needs the same order and at least as many
// entries.
constexpr ToolGlyph kShapeGlyphs[] = {ToolGlyph::line, ToolGlyph::square, ToolGlyph::rectangle, ToolGlyph::circle,
                                 ToolGlyph::ellipse};
}

ShapeTool::ShapeTool(EditorMachine *em, QWidget *parent) : PickerPanel(parent), em_(em) {
  setObjectName(QStringLiteral("shapeTool"));
  const QList<drawing_tools::Shape> &shapes = drawing_tools::shapes();
  for (int i = 0; i < shapes.size(); ++i) {
    auto *b = new GlyphButton(kShapeGlyphs[i], shapes[i].tip, this);
    b->setGeometry(kPadding + i * kButton, kPadding, kButton, kButton);
    const PaintType type = shapes[i].type;
    // The controller is looked up at the press, not captured, so the press acts on the note open
    // at that moment and does nothing if it has none.
    connectGuarded(b, &QToolButton::clicked, this, lcShapeTool, "shape", [this, type] {
      if (em_->note().drawingController) drawing_tools::chooseShape(*em_, *em_->note().drawingController, type);
    });
    buttons_ << b;
  }
  // With five shapes this gives 2 × 6 + 5 × 34 = 182 wide and 46 high.
  setFixedSize(2 * kPadding + shapes.size() * kButton, 2 * kPadding + kButton);
  hide();
}

QStringList ShapeTool::current() const {
  QStringList out;
  const DrawingController *d = em_->note().drawingController.get();
  for (int i = 0; i < buttons_.size(); ++i)
    if (d && d->paintType() == drawing_tools::shapes()[i].type) out << buttons_[i]->toolTip();
  return out;
}

void ShapeTool::refresh(bool paintOnTop, const Colors &colors, int areaWidth) {
  // The controller test also covers the dereference below, which runs only when shown is true.
  const bool shown = paintOnTop && em_->layers().isPickPen && em_->note().drawingController;
  setVisible(shown);
  if (!shown) return;
  setBackground(colors.background);
  const PaintType t = em_->note().drawingController->paintType();
  for (int i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setLook(drawing_tools::shapes()[i].type == t ? colors.primary : colors.surface, 22);
  placeIn(areaWidth);
}
