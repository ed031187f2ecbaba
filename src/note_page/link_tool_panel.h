// LinkToolPanel: the link bar of the text layer, shown under a link the caret
// was put on: a button with the link's address (a note or a web picture and
// the address cut with an ellipsis at 220 px, or "URL格式不合规" for none;
// tooltip "跳转" for a note link, "访问" for a web link) and an edit button
// "编辑", on a white box 50 high. The buttons hand the address, the link's
// kind and its offsets to the page's callbacks. It keeps no state of the
// note's: the page hands it the link, place and visibility.
#pragma once
#include "note_page/panel_frame.h"

#include <functional>
#include <optional>

class QToolButton;

class LinkToolPanel : public PanelFrame {
  Q_OBJECT
public:
  struct Link {
    QString url;
    std::optional<int> start, end;
    bool operator==(const Link &) const = default;
  };
  struct Callbacks {
    std::function<void(const QString &url)> follow;
    std::function<void(const QString &kind, const Link &link)> edit;
  };
  static constexpr int kHeight = 50, kTextWidth = 220;

  LinkToolPanel(Callbacks callbacks, QWidget *parent = nullptr);

  // The link shown; the box fits its text.
  void setLink(const Link &link);
  void setShadow(const QColor &shadow);
  const Link &link() const { return link_; }
  QString kind() const;
  // The text shown on the link button (cut to fit).
  QString shownText() const;
  QToolButton *followButton() const { return follow_; }
  QToolButton *editButton() const { return edit_; }

private:
  Callbacks callbacks_;
  Link link_;
  bool linkSet_ = false;
  QToolButton *follow_ = nullptr;
  QToolButton *edit_ = nullptr;
};
