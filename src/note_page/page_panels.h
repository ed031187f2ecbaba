// PagePanels: what the note page shows over its layers besides the layers.
// On the canvas (zoomed and scrolled with it): the text placeholder
// "请输入正文" under the text board and the empty-note hint over it (text layer
// on top); the tip box under the layer on top and the canvas title field at
// the top of the stack (a canvas layer on top). Over the page area (not
// zoomed): the PDF page buttons below the scroll thumbs; above the password
// panel, the tags row (text layer on top, hidden while the note is locked)
// and the flowchart's menu toggle (the page shows the shape menu itself).
//
// A refresh reads the controller and the note and changes only what differs,
// so a notification that changes nothing shown costs almost nothing. The
// hint's links and the buttons act on the controller and the store; the AI
// link goes back to the page (aiRequested).
#pragma once
#include "editor/editor_layer.h"
#include "note_page/empty_note_hint.h"
#include "note_page/layer_order.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class EditorMachine;
class TextPanelState;
class NoteMachine;
class PageGestures;
class PageLinks;
class PageView;
class PdfPageButtons;
class PlaceHolder;
class QGraphicsProxyWidget;
class QLabel;
class QLineEdit;
class QToolButton;
class TagsRow;
namespace apptheme {
struct AppTheme;
}

class PagePanels : public QObject {
  Q_OBJECT
public:
  // What the page derived at its refresh.
  struct Frame {
    EditorLayer mode = EditorLayer::text;
    QList<note_page::PageLayer> stack;  // the layers, bottom to top
    int G = 0, H = 0, F = 0;            // visible width and height, text width
    bool locked = false;
  };

  // The canvas entries go under the view's root item, the panels into `area`.
  // onTitle: called after each edit of the canvas title with its text. The
  // hint's insert link opens the insert panel of `textPanels`.
  PagePanels(NoteMachine *store, EditorMachine *editorMachine, TextPanelState *textPanels, PageView *view,
             QWidget *area, PageGestures *gestures, std::function<void(const QString &)> onTitle, QObject *parent);
  ~PagePanels() override;

  void setLinks(PageLinks *links) { links_ = links; }
  // The canvas title was submitted (Return): the caret goes back to the text
  // at the next text request step.
  void submitTitle();
  // Everything: reads the tip text, the note and the flags.
  void refresh(const Frame &frame, const apptheme::AppTheme &theme);
  // The canvas moved or the page area changed size: the page number and the
  // panels' places.
  void refreshGeometry(int G, int H);
  // Places the panels of the page area; `leftBound` is where the tags row
  // must stop on the left.
  void layout(int G, int H, int leftBound);
  // Stacks the panels of the page area: the PDF buttons under `fixedBottom`,
  // the rest on top of every sibling.
  void stack(QWidget *fixedBottom);

  // Shown, by name, bottom to top: on the canvas, under the scroll thumbs
  // ("pdfButtons"), over the password panel.
  QStringList canvasShown() const;
  QStringList underThumbsShown() const;
  QStringList topShown() const;

  QLabel *placeholder() const { return placeholder_; }
  EmptyNoteHint *hint() const { return hint_; }
  PlaceHolder *tipBox() const { return tip_; }
  QLineEdit *canvasTitle() const { return title_; }
  QGraphicsProxyWidget *canvasTitleProxy() const { return titleProxy_; }
  PdfPageButtons *pdfButtons() const { return pdf_; }
  TagsRow *tagsRow() const { return tags_; }
  QToolButton *flowToggle() const { return flowToggle_; }
  // The flowchart's shape menu (the page's palette column), named "shapeMenu"
  // and kept above the password panel with the toggle.
  void setShapeMenu(QWidget *menu) { shapeMenu_ = menu; }

signals:
  void aiRequested();

private:
  void onLink(EmptyNoteHint::Link link);
  void placeOnCanvas(const Frame &frame);
  void applyColors(const apptheme::AppTheme &theme);
  QGraphicsProxyWidget *embed(QWidget *w, bool takesPointer);
  void showOnCanvas(QGraphicsProxyWidget *&proxy, QWidget *w, bool takesPointer, bool on);

  QPointer<NoteMachine> nm_;
  EditorMachine *em_;
  TextPanelState *textPanels_;
  PageView *view_;
  QWidget *area_;
  QPointer<PageGestures> gestures_;
  PageLinks *links_ = nullptr;

  QLabel *placeholder_ = nullptr;
  EmptyNoteHint *hint_ = nullptr;
  PlaceHolder *tip_ = nullptr;
  QLineEdit *title_ = nullptr;
  QGraphicsProxyWidget *placeholderProxy_ = nullptr, *hintProxy_ = nullptr, *tipProxy_ = nullptr,
                       *titleProxy_ = nullptr;
  PdfPageButtons *pdf_ = nullptr;
  TagsRow *tags_ = nullptr;
  QToolButton *flowToggle_ = nullptr;
  QPointer<QWidget> shapeMenu_;

  Frame frame_;
  bool menuShown_ = false;
  QColor toggleIcon_;
  int leftBound_ = 0;
};
