// EmptyNoteHint: the three-line hint of an empty note over the text layer.
// Line 1: the tip text + "+/" as a link, then what it does; line 2: notes are
// folders too, with the link "+新建子笔记"; line 3: the kinds of content, each
// a link. Lines are separated by gaps of 36; line 1 and line 3 wrap at 700.
// Links are blue, the rest is the body text in the hint colour. A link only
// says which one was activated (linkActivated); the page acts on it.
#pragma once
#include <QWidget>
#include <optional>

class QLabel;

class EmptyNoteHint : public QWidget {
  Q_OBJECT
public:
  enum class Link { insertPanel, newChild, paint, mind, flow, ai, record, pdf };
  static constexpr int kTextWidth = 700;
  static constexpr int kGap = 36;

  explicit EmptyNoteHint(QWidget *parent = nullptr);

  // The tip text that starts line 1 ("Ctrl"), the page width G, the colours
  // and the body font; changes only what differs.
  void refresh(const QString &tipText, int visibleWidth, const QColor &text, const QColor &link, const QFont &font);
  QLabel *line(int index) const { return lines_[index]; }
  // The link of an href of the lines (none for an unknown one).
  static std::optional<Link> linkOf(const QString &href);
  static QString hrefOf(Link link);

signals:
  void linkActivated(EmptyNoteHint::Link link);

private:
  void fit();

  QLabel *lines_[3] = {};
  QString tip_;
  QColor text_, link_;
  QFont font_;
  int G_ = -1;
};
