// The page shown for a loaded note until the full note page exists: the
// note's title above the layer on top, read-only (the text as stored, the
// strokes of the drawing layer, or the boxes and topic texts of a diagram).
#pragma once
#include <QWidget>

class EditorMachine;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class CanvasPreview;

class NoteStandIn : public QWidget {
  Q_OBJECT
public:
  NoteStandIn(EditorMachine *editorMachine, QWidget *parent = nullptr);
  // Reads the title and the layer on top from the controller.
  void refresh();
  QString titleText() const;
  QString layerShown() const { return layer_; }
  QString textShown() const;

private:
  EditorMachine *em_;
  QLabel *title_ = nullptr;
  QStackedWidget *layers_ = nullptr;
  QPlainTextEdit *text_ = nullptr;
  CanvasPreview *canvas_ = nullptr;
  QString layer_;
};
