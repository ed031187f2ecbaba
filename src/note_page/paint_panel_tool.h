// PaintPanelTool: the canvas panel at the bottom-left corner of the page area
// in every layer. A row of round buttons: the toggle that shows or hides the
// rest of the row (a stored setting of the store), clear (not in the text
// layer; after a confirmation), back to the origin, zoom in, zoom out, undo
// and redo of the layer on top (drawing_tools.h), and on the mind map its
// layout and theme buttons (MindPanel), whose columns rise above the row:
// the row keeps its bottom edge. Updated in place.
#pragma once
#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class DialogService;
class EditorMachine;
class MindPanel;
class NoteMachine;
class OptionIcon;

class PaintPanelTool : public QWidget {
  Q_OBJECT
public:
  static constexpr int kLeft = 10, kBottom = 20, kSpacing = 6;
  struct Colors {
    QColor background, icon;  // the theme's onSecondary and surface
    bool dark = false;
  };
  PaintPanelTool(NoteMachine *noteMachine, EditorMachine *em, QWidget *parent = nullptr);

  void setDialogs(DialogService *dialogs) { dialogs_ = dialogs; }
  // Shows the buttons for the layer on top and the stored switch; placed at
  // the bottom-left corner of a page area areaHeight high.
  void refresh(const Colors &colors, int areaHeight);
  // Buttons shown, left to right.
  QList<OptionIcon *> shownButtons() const;
  QStringList shownTips() const;
  // The mind map's buttons; null when the page has no mind-map layer.
  MindPanel *mindPanel() const { return mindPanel_; }

private:
  enum Index { toggle, clear, origin, zoomIn, zoomOut, undo, redo, count };
  void press(int index);
  void askClear();
  void place();

  QPointer<NoteMachine> nm_;
  EditorMachine *em_;
  DialogService *dialogs_ = nullptr;
  QList<OptionIcon *> buttons_;
  MindPanel *mindPanel_ = nullptr;
  Colors colors_;
  int areaHeight_ = 0;
};
