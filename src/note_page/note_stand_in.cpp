/*
 * Shows the controller's current note read-only, with its title above one of two stacked pages: a
 * plain text view for the TEXT mode and a painted canvas for the others. refresh() pulls the
 * title, mode and text from the controller, so a changed title or text shows only after the next
 * call. The canvas keeps no copy: its paint reads the mode, transform and layer afresh, and
 * refresh() merely asks it to repaint.
 */
#include "note_page/note_stand_in.h"

#include "drawing_board/layer_painters.h"
#include "editor/editor_machine.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

// The canvas layer on top, read-only: strokes of the render window, or the
// diagram's boxes with their texts, at the controller's transform.
class CanvasPreview : public QWidget {
public:
  explicit CanvasPreview(EditorMachine *em, QWidget *parent = nullptr) : QWidget(parent), em_(em) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(em_->matrix);
    if (em_->mode == QLatin1String("PAINT")) {
      if (!em_->drawingController) return;
      // The painter is bound to one drawing controller, so it is kept between paints and rebuilt
      // once the controller is another object.
      if (!deep_ || deep_->controller() != em_->drawingController.get())
        deep_ = std::make_unique<DeepPainter>(em_->drawingController.get());
      // Comes on top of the matrix, so the offset counts in canvas units and is scaled along with
      // the strokes.
      p.translate(em_->renderOffset);
      deep_->paint(p, QRectF(QPointF(0, 0), QSizeF(em_->renderWidth, em_->renderHeight)), devicePixelRatioF());
      return;
    }
    // A mode other than PAINT and MIND ends up with the flow layer.
    const auto &layer = em_->mode == QLatin1String("MIND") ? em_->mindContext : em_->flowContext;
    if (!layer) return;
    for (const auto &c : layer->data().components) {
      const QRectF box(c->position, c->size);
      p.setPen(QPen(QColor(0xFF303030u), 1.5));
      p.setBrush(QColor(0xFFF4F4F4u));
      p.drawRoundedRect(box, 6, 6);
      if (c->hasDynamicData()) p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, c->dynamicData().text());
    }
  }

private:
  EditorMachine *em_;
  std::unique_ptr<DeepPainter> deep_;
};

NoteStandIn::NoteStandIn(EditorMachine *editorMachine, QWidget *parent) : QWidget(parent), em_(editorMachine) {
  setObjectName(QStringLiteral("noteStandIn"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(38, 12, 12, 12);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("noteTitle"));
  QFont f = title_->font();
  f.setPointSizeF(f.pointSizeF() * 1.6);
  f.setBold(true);
  title_->setFont(f);
  title_->setMinimumHeight(49);
  column->addWidget(title_);
  layers_ = new QStackedWidget(this);
  text_ = new QPlainTextEdit(layers_);
  text_->setReadOnly(true);
  text_->setFrameShape(QFrame::NoFrame);
  canvas_ = new CanvasPreview(em_, layers_);
  layers_->addWidget(text_);
  layers_->addWidget(canvas_);
  column->addWidget(layers_, 1);
}

void NoteStandIn::refresh() {
  const EntityPtr &note = em_->entity;
  title_->setText(note && !note->title.isEmpty() ? note->title : QStringLiteral("无标题"));
  layer_ = em_->mode;
  if (layer_ == QLatin1String("TEXT")) {
    const QString content = note ? note->content.value_or(QString()) : QString();
    // Setting the text again, even an equal one, would reset the cursor and the scroll position.
    if (text_->toPlainText() != content) text_->setPlainText(content);
    layers_->setCurrentWidget(text_);
  } else {
    layers_->setCurrentWidget(canvas_);
    canvas_->update();
  }
}

QString NoteStandIn::titleText() const { return title_->text(); }
QString NoteStandIn::textShown() const { return text_->toPlainText(); }
