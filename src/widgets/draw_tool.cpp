#include "widgets/draw_tool.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "drawing_board/drawing_controller.h"
#include "editor/drawing_tools.h"
#include "editor/editor_machine.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/glyph_button.h"
#include "ui_kit/theme.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>

Q_LOGGING_CATEGORY(lcDrawTool, "ui.draw_tool", QtWarningMsg)

namespace {
// These values are positions in kButtons, and 0 to 3 are also positions in drawing_tools::pens();
// the three orders must stay in step.
enum Button { kPen0 = 0, kShapes = 4, kColour = 5, kWidth = 6, kEraser = 7, kEraserOnce = 8 };

struct ButtonSpec {
  ToolGlyph glyph;
  const char16_t *tip;
};
constexpr ButtonSpec kButtons[] = {
    {ToolGlyph::pen, u"书写"},     {ToolGlyph::brush, u"绘画"},      {ToolGlyph::highlighter, u"荧光"},
    {ToolGlyph::dashed, u"虚线"},  {ToolGlyph::shapes, u"形状"},     {ToolGlyph::colour, u"颜色"},
    {ToolGlyph::width, u"线条粗细"}, {ToolGlyph::eraser, u"橡皮（E）"}, {ToolGlyph::eraserOnce, u"单次橡皮（E）"},
};
}  // namespace

DrawTool::DrawTool(const AppContext &context, QWidget *parent)
    : QWidget(parent), context_(context), standIn_(std::make_unique<DrawingController>()) {
  setObjectName(QStringLiteral("drawTool"));
  setAutoFillBackground(true);
  setFixedHeight(kHeight);
  auto *outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->horizontalScrollBar()->setFixedHeight(4);
  // The row keeps its own size instead of the viewport's, which is why refresh() calls
  // adjustSize() on it.
  scroll_->setWidgetResizable(false);
  scroll_->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll_);
  auto *row = new QWidget;
  row->setObjectName(QStringLiteral("drawToolRow"));
  auto *layout = new QHBoxLayout(row);
  // Half of the spare height goes on top, which centres the buttons in the bar.
  layout->setContentsMargins(0, (kHeight - kButtonHeight) / 2, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < int(std::size(kButtons)); ++i) {
    auto *b = new GlyphButton(kButtons[i].glyph, QString::fromUtf16(kButtons[i].tip), row);
    b->setFixedHeight(kButtonHeight);
    layout->addWidget(b);
    connectGuarded(b, &QToolButton::clicked, this, lcDrawTool, "pen bar button", [this, i] { press(i); });
    buttons_ << b;
  }
  row->setAutoFillBackground(false);
  scroll_->setWidget(row);
  refresh(false, false);
}

DrawTool::~DrawTool() = default;

// Divided by the button widths below, these give 5 buttons when narrow (166 / 28), and room for
// all 9 when medium (290 / 30) or wide (366 / 34).
int DrawTool::barWidth(bool isNarrow, bool isMedium) { return isNarrow ? 166 : isMedium ? 290 : 366; }
int DrawTool::buttonWidth(bool isNarrow, bool isMedium) { return isNarrow ? 28 : isMedium ? 30 : 34; }

int DrawTool::barWidth() const {
  const int own = barWidth(narrow_, medium_);
  // A negative room means no limit; otherwise room can only make the bar smaller.
  return room_ < 0 ? own : std::min(own, room_);
}

// An index out of range gives the first or the last glyph.
ToolGlyph DrawTool::glyph(int index) { return kButtons[std::clamp(index, 0, int(std::size(kButtons)) - 1)].glyph; }

QList<int> DrawTool::hiddenTools() const {
  QList<int> out;
  // isHidden() tells the button's own flag, so the list is right even while the bar itself is not
  // on screen.
  for (int i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isHidden()) out << i;
  return out;
}

void DrawTool::setRoom(int room) {
  if (room == room_) return;
  room_ = room;
  refresh(narrow_, medium_);
}

DrawingController *DrawTool::drawingController() const {
  EditorMachine *em = context_.editorMachine;
  // Never null, but it changes with the open note, so callers ask again instead of keeping the
  // pointer.
  return em && em->note().drawingController ? em->note().drawingController.get() : standIn_.get();
}

bool DrawTool::inForce(int index) const {
  const PaintType t = drawingController()->paintType();
  if (index >= kPen0 && index < kShapes) return drawing_tools::pens()[index].type == t;
  if (index == kShapes) return paint_type::isShapeKind(t);
  // Both eraser buttons light up together, because the paint type does not tell them apart.
  if (index == kEraser || index == kEraserOnce) return t == PaintType::eraser;
  return false;
}

QStringList DrawTool::current() const {
  QStringList out;
  for (int i = 0; i < buttons_.size(); ++i)
    if (inForce(i)) out << buttons_[i]->toolTip();
  return out;
}

void DrawTool::closeStaleDialog() {
  if (!colorContext_) return;
  EditorMachine *em = context_.editorMachine;
  const std::shared_ptr<DrawingController> open = em ? em->note().drawingController : nullptr;
  const bool same = colorForStandIn_ ? !open : (open && colorFor_.lock() == open);
  if (!same) delete colorContext_.data();
}

void DrawTool::refresh(bool isNarrow, bool isMedium) {
  // Comes first, so a dialog left from another note is gone before the buttons take on the new
  // controller's state.
  closeStaleDialog();
  narrow_ = isNarrow;
  medium_ = isMedium;
  const apptheme::ColorScheme scheme = themeOf(context_.theme).colorScheme;
  QPalette pal = palette();
  // The palette is set only when the colour differs, which spares needless palette changes on each
  // refresh.
  if (pal.color(QPalette::Window) != scheme.secondary) {
    pal.setColor(QPalette::Window, scheme.secondary);
    setPalette(pal);
  }
  const int bw = buttonWidth(isNarrow, isMedium);
  // The buttons that fit from the left; the others go to the tool menu.
  const int fit = bw > 0 ? barWidth() / bw : 0;
  for (int i = 0; i < buttons_.size(); ++i) {
    GlyphButton *b = buttons_[i];
    if (b->width() != bw) b->setFixedWidth(bw);
    // The glyph leaves 8 of the width free: 20 in a button of 28, and the cap of 22 in one of 30
    // or 34.
    b->setLook(inForce(i) ? scheme.primary : scheme.surface, std::min(22, bw - 8));
    b->setHidden(i >= fit);
  }
  buttons_[kColour]->setStrip(drawingController()->color());
  // Must follow the loop, since the row's size depends on which buttons are hidden and how wide
  // they are.
  scroll_->widget()->adjustSize();
  setFixedWidth(barWidth());
}

void DrawTool::press(int index) {
  EditorMachine *em = context_.editorMachine;
  if (!em) return;
  DrawingController &drawing = *drawingController();
  if (index >= kPen0 && index < kShapes) {
    drawing_tools::choosePen(*em, drawing, drawing_tools::pens()[index], themeOf(context_.theme).colorScheme.surface);
  } else if (index == kShapes) {
    em->pickPen();
  } else if (index == kColour) {
    pickColor();
  } else if (index == kWidth) {
    em->pickWeight();
  } else if (index == kEraser || index == kEraserOnce) {
    drawing_tools::chooseEraser(*em, drawing, index == kEraserOnce);
  }
}

void DrawTool::pickColor() {
  EditorMachine *em = context_.editorMachine;
  if (!em || !context_.dialogs) return;
  // Runs before the controller is noted below, so what it does to the note's controller is already
  // taken into account.
  em->paintInit();
  // One dialog at a time.
  if (colorContext_) delete colorContext_.data();
  // A child of the bar, so a dialog still waiting loses its context when the bar goes.
  auto *ctx = new QObject(this);
  colorContext_ = ctx;
  colorForStandIn_ = !em->note().drawingController;
  // Held weakly: a waiting dialog does not keep a closed note's controller alive.
  colorFor_ = em->note().drawingController;
  const QColor start = drawing_tools::dialogStart(*drawingController());
  context_.dialogs->color(start, ctx, [this, ctx, start](std::optional<QColor> picked) {
    guarded(lcDrawTool, "colour answer", [&] {
      // Only the answer of the dialog still waiting counts.
      if (colorContext_.data() != ctx) return;
      // Also clears colorContext_, so a refresh caused by the new colour finds no dialog waiting.
      delete ctx;
      EditorMachine *em = context_.editorMachine;
      // picked is passed on even when empty, together with the colour the dialog started from.
      if (em) drawing_tools::applyColor(*em, *drawingController(), picked, start);
    });
  });
}
