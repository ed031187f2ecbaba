/*
 * Lays out a strip of tool buttons and turns their clicks into actions on the editor machine or
 * the stored settings. One index ties a button's glyph, tip and action together. place() does the
 * whole layout from the colours and area height that refresh() last stored, so the mind panel can
 * ask for a new layout by itself when its columns change. A press lays nothing out here: its
 * effect on the strip shows when place() next runs.
 */
#include "note_page/paint_panel_tool.h"
#include "dataMachine/note_services.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "dataMachine/machine.h"
#include "editor/drawing_tools.h"
#include "editor/editor_machine.h"
#include "mind_editor/widget/mind_panel.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/option_icon.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaintPanel, "note_page.paint_panel", QtWarningMsg)

namespace {
// In the order of the Index enum: the position here picks the tip in place() and the case in
// press(), so a new button needs all three changed together.
constexpr ToolGlyph kPanelGlyphs[] = {ToolGlyph::menu,   ToolGlyph::clear, ToolGlyph::origin, ToolGlyph::zoomIn,
                                 ToolGlyph::zoomOut, ToolGlyph::undo,  ToolGlyph::redo};
}

PaintPanelTool::PaintPanelTool(NoteMachine *noteMachine, EditorMachine *em, QWidget *parent)
    : QWidget(parent), nm_(noteMachine), em_(em) {
  setObjectName(QStringLiteral("paintPanelTool"));
  setAttribute(Qt::WA_TranslucentBackground);
  for (int i = 0; i < count; ++i) {
    auto *b = new OptionIcon(kPanelGlyphs[i], this);
    connectGuarded(b, &QToolButton::clicked, this, lcPaintPanel, "canvas panel button", [this, i] { press(i); });
    buttons_ << b;
  }
  if (em_->mindPolicySet()) {
    mindPanel_ = new MindPanel(em_->mindPolicySet(), kSpacing, this);
    mindPanel_->hide();
    connectGuarded(mindPanel_, &MindPanel::columnsChanged, this, lcPaintPanel, "mind-map columns", [this] { place(); });
  }
}

// isVisibleTo() leaves the panel's own visibility out, so the answer is the same while the page is
// hidden.
QList<OptionIcon *> PaintPanelTool::shownButtons() const {
  QList<OptionIcon *> out;
  for (OptionIcon *b : buttons_)
    if (b->isVisibleTo(this)) out << b;
  return out;
}

QStringList PaintPanelTool::shownTips() const {
  QStringList out;
  for (OptionIcon *b : shownButtons()) out << b->toolTip();
  if (mindPanel_ && mindPanel_->isVisibleTo(this)) out << mindPanel_->shownTips();
  return out;
}

void PaintPanelTool::refresh(const Colors &colors, int areaHeight) {
  colors_ = colors;
  areaHeight_ = areaHeight;
  place();
}

void PaintPanelTool::place() {
  // A store that is gone or a damaged setting shows the row.
  const bool row = !nm_ || NoteServices::of(*nm_).settings().toolMenu();
  // An empty tip means the layer has nothing to clear with this button, which then stays hidden.
  const QString clearTip = drawing_tools::clearTip(em_->layers().mode);
  const QString tips[count] = {row ? QStringLiteral("隐藏操作栏") : QStringLiteral("显示操作栏"),
                               clearTip,
                               QStringLiteral("回到原始位置"),
                               QStringLiteral("放大(Ctrl+滚轮)"),
                               QStringLiteral("缩小(Ctrl+滚轮)"),
                               QStringLiteral("撤回(Ctrl+Z)"),
                               QStringLiteral("重做(Ctrl+Shift+Z)")};
  const bool mind = mindPanel_ && row && em_->layers().mode == EditorLayer::mind;
  const int h = buttons_[0]->height();
  if (mind) mindPanel_->setColors({colors_.background.rgba(), colors_.icon.rgba(), colors_.dark});
  // The row sits at the bottom; the mind map's columns rise above it.
  const int height = mind ? std::max(h, mindPanel_->height()) : h;
  int x = 0;
  for (int i = 0; i < count; ++i) {
    OptionIcon *b = buttons_[i];
    // The toggle stays whatever the setting is, or a hidden row could not be brought back.
    const bool shown = i == toggle || (row && (i != clear || !clearTip.isEmpty()));
    b->setVisible(shown);
    if (!shown) continue;
    b->setLook(tips[i], colors_.icon, colors_.background, i == toggle && !row);
    // Bottom-aligned: with buttons 40 high and a mind panel 120 high, y is 80.
    b->move(x, height - h);
    x += b->width() + kSpacing;
  }
  if (mindPanel_) {
    mindPanel_->setVisible(mind);
    if (mind) {
      mindPanel_->move(x, height - mindPanel_->height());
      x += mindPanel_->width() + kSpacing;
    }
  }
  // x still carries the gap after the last item: two buttons 40 wide leave it at 92, and the width
  // becomes 86.
  resize(std::max(0, x - kSpacing), height);
  // Only the buttons take the pointer: the canvas beside a column stays usable.
  if (mind) {
    // The region is in the mind panel's coordinates, so it is shifted by the position set above;
    // taken before that move it would be off.
    QRegion buttons = mindPanel_->childrenRegion().translated(mindPanel_->pos());
    for (OptionIcon *b : buttons_)
      if (b->isVisibleTo(this)) buttons += b->geometry();
    setMask(buttons);
  } else {
    // A mask left from the mind map would cut the strip to the old shape on the next layer.
    clearMask();
  }
  // The buttons' circles sit 10 from the left and 20 from the bottom.
  move(kLeft - OptionIcon::kMargin, areaHeight_ - kBottom - height + OptionIcon::kMargin);
}

void PaintPanelTool::press(int index) {
  switch (index) {
  case toggle:
    if (nm_) NoteServices::of(*nm_).settings().switchToolMenu();
    break;
  case clear: askClear(); break;
  case origin: em_->reLocate(); break;
  case zoomIn: drawing_tools::zoomIn(*em_); break;
  case zoomOut: drawing_tools::zoomOut(*em_); break;
  case undo: drawing_tools::undo(*em_); break;
  case redo: drawing_tools::redo(*em_); break;
  default: break;
  }
}

void PaintPanelTool::askClear() {
  const QString text = drawing_tools::clearText(em_->layers().mode);
  if (text.isEmpty() || !dialogs_) return;
  // The answer may come after the editor machine is gone, so the callback holds a guarded pointer
  // and checks it.
  QPointer<EditorMachine> em = em_;
  dialogs_->confirm(QStringLiteral("清空确认"), text, this, [em](bool ok) {
    guarded(lcPaintPanel, "clear", [&] {
      if (ok && em) drawing_tools::clearLayer(*em);
    });
  });
}
