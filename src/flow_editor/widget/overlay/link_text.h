// LinkText: the single-line label editor over the selected link's label.
// Every change writes the link style's label text and notifies the link (the
// label and this editor's box move with the new text; the canvas keeps the
// widget). It has no key handling of its own. Once its link is gone from the
// model it writes nothing.
#pragma once
#include "diagram_editor/canvas_context/link_data.h"

#include <QLineEdit>
#include <QPointer>
#include <memory>

class FlowPolicySet;

namespace flow {

class FocusRequest;

class LinkText : public QLineEdit {
  Q_OBJECT
public:
  // `surface`: the scheme's surface colour (text, caret and border).
  LinkText(FlowPolicySet &set, std::shared_ptr<LinkData> link, QRgb surface, QWidget *parent = nullptr);
  ~LinkText() override;
  const FocusRequest &focusRequest() const { return *focus_; }

protected:
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  bool isLive() const;
  void onTextChanged(const QString &text);

  QPointer<FlowPolicySet> set_;
  std::weak_ptr<LinkData> link_;
  QString id_;
  int handle_ = 0;
  FocusRequest *focus_ = nullptr;
};

}  // namespace flow
