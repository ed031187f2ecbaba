// MindComponentText: the text field laid over the highlighted mind-map node.
// A box of the node's size filled with the node's fill as the map shows it
// on its page (the page where the fill lets it through) holds a centred,
// multi-line field at the node's text size - 1, its text and cursor in the
// node's text colour as shown readably on that fill. Every change of the text
// goes to the node (MindPolicySet::setNodeText), which widens it and lays
// the map out. Tab, Return and Delete never reach the field: a key-down
// runs "Add", "Brother" or "Delete" on the node, an auto-repeat is swallowed.
// 100 ms after it is made, and after each change of the node, the field
// takes the focus and selects a new node's default text.
#pragma once
#include "base/notifier.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class ComponentData;
class MindPolicySet;
class QTextEdit;

class MindComponentText : public QWidget {
  Q_OBJECT
public:
  // Delay before the field takes the focus, in ms (tests shorten it).
  static inline int focusDelay = 100;

  MindComponentText(MindPolicySet &policy, const QString &componentId, QWidget *parent = nullptr);
  ~MindComponentText() override;

  QTextEdit *field() const;
  const QString &componentId() const { return componentId_; }
  // Top padding of the field by the node's level.
  static int topPadding(qint64 level) { return level == 1 ? 28 : level == 2 ? 18 : 12; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  class Field;
  void applyStyle();
  void placeField();
  void onNodeChanged();
  void takeFocus();
  void focusTimeout();
  void textEdited();
  // While composing the node widens about its centre to show the pre-edit
  // whole (the stored text is not touched); it narrows again after.
  void fitPreedit(const QString &preedit);
  // True when the key is one of the three commands (acted on or swallowed).
  bool handleKey(const QKeyEvent &event);
  void watchProxy();

  QPointer<MindPolicySet> policy_;
  QString componentId_;
  std::shared_ptr<ComponentData> node_;
  Notifier::Handle handle_ = 0;
  Field *field_ = nullptr;
  QTimer focusTimer_;
  QPointer<QObject> proxy_;
  QString lastText_;
  // The style last applied to the field.
  struct Look {
    QRgb fill = 0;
    QRgb text = 0;
    double size = 0;
    bool bold = false;
    qint64 level = 0;
    // The page of the canvas under the field.
    bool dark = false;
    QRgb page = 0xFFFFFFFF;
    bool operator==(const Look &) const = default;
  };
  Look look_;
  QRect beforePreedit_;  // the geometry a widening keeps, null when not widened
};
