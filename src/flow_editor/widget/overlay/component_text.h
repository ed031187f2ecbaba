// ComponentText: the inline text editor over a selected flowchart component.
// The widget covers the component's box; the field inside it sits in the
// box less margins 5 (left) and 25 (top), centred, one to five lines high,
// then it scrolls; while it is empty the hint "请输入文本" shows beneath it. Every change of the field writes the record's text and
// notifies the component (its body and overlay rebuild; the canvas keeps
// this widget). A Delete key-down asks for the component's deletion and is
// consumed; other keys the field does not take go on to the page. It takes
// the pointer only on the field, outside the canvas items stacked over it.
// Once its component is gone from the model it writes nothing.
#pragma once
#include "diagram_editor/canvas_context/component_data.h"
#include "diagram_editor/widget/diagram_editor_canvas.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class FlowPolicySet;
class QPlainTextEdit;

namespace flow {

class FocusRequest;

class ComponentText : public QWidget, public CanvasChildWidget {
  Q_OBJECT
public:
  ComponentText(FlowPolicySet &set, std::shared_ptr<ComponentData> component, QWidget *parent = nullptr);
  ~ComponentText() override;

  QPlainTextEdit *field() const { return field_; }
  const FocusRequest &focusRequest() const { return *focus_; }
  // The field's box in this widget.
  QRect fieldBox() const;
  void setPointerHoles(const QRegion &holes) override;

protected:
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  bool isLive() const;
  void onTextChanged();
  void onComponentChanged();
  void restyle();
  void relayout();
  void setWrapMode(qsizetype textLength);

  // The theme of the canvas under the field; the hint's colour there.
  CanvasTheme canvasTheme() const;
  QColor hintColor() const;

  QPointer<FlowPolicySet> set_;
  std::weak_ptr<ComponentData> component_;
  QString id_;
  int handle_ = 0;
  QPlainTextEdit *field_ = nullptr;
  FocusRequest *focus_ = nullptr;
  QRegion holes_;
  // What the field was last styled with.
  QRgb textColor_ = 0;
  double textSize_ = 0;
  bool bold_ = false;
};

}  // namespace flow
