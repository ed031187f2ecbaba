// DrawTool: the pen bar of the drawing layer, in the top bar while that layer
// is on top. Nine buttons in a horizontally scrolling row 40 high: four pens,
// the shape picker, the colour (its glyph above a strip of the pen colour),
// the width picker and two erasers (drawing_tools.h says what each does). The
// tool in force is drawn in the theme's primary colour, the others in its
// surface colour. The bar is 366 wide with buttons 34 wide, 290/30 medium,
// 166/28 narrow (narrow wins), and never wider than the room the top bar has
// for it: the buttons that do not fit are left out, from the right, and
// listed for the tool menu (hiddenTools, pressTool). It keeps no state: refresh() brings it up to
// date with the open note's drawing controller, or, with no note, with a
// stand-in controller that belongs to no note.
#pragma once
#include "ui_kit/app_context.h"
#include "ui_kit/tool_glyphs.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class DrawingController;
class GlyphButton;
class QScrollArea;

class DrawTool : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 40, kButtonHeight = 28;
  DrawTool(const AppContext &context, QWidget *parent = nullptr);
  ~DrawTool() override;

  void refresh(bool isNarrow, bool isMedium);
  // The width the top bar has for the bar (negative: no limit).
  void setRoom(int room);
  static int barWidth(bool isNarrow, bool isMedium);
  static int buttonWidth(bool isNarrow, bool isMedium);
  // The width the bar takes: its own, or the room when that is less.
  int barWidth() const;
  // The buttons left out for want of room, left to right, and their glyphs.
  QList<int> hiddenTools() const;
  static ToolGlyph glyph(int index);
  // What a click on button `index` does.
  void pressTool(int index) { press(index); }

  const QList<GlyphButton *> &buttons() const { return buttons_; }
  // Tooltips of the buttons drawn as in force.
  QStringList current() const;
  // The controller the buttons act on.
  DrawingController *drawingController() const;
  // Whether the colour dialog opened by the bar is still waiting for its answer.
  bool isColorDialogOpen() const { return !colorContext_.isNull(); }

private:
  void press(int index);
  void pickColor();
  bool inForce(int index) const;
  void closeStaleDialog();

  AppContext context_;
  QScrollArea *scroll_ = nullptr;
  QList<GlyphButton *> buttons_;
  std::unique_ptr<DrawingController> standIn_;
  bool narrow_ = false, medium_ = false;
  int room_ = -1;
  // The waiting colour dialog's context and the controller it was opened for
  // (none: the stand-in); the context goes when that controller is replaced.
  QPointer<QObject> colorContext_;
  std::weak_ptr<DrawingController> colorFor_;
  bool colorForStandIn_ = false;
};
