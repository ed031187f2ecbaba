// AiPanel: the AI question box at the bottom left of the page area, over the
// text layer (a child widget, not a scene item). A bordered box holds the
// question field (up to four lines; Enter sends), the close button and "发送";
// below it the month's quota line and the "举报AI内容" link. The field shows
// and edits a TextController and reports its focus to a FocusNode, so the
// assistant that owns both never touches the widget.
#pragma once
#include <QColor>
#include <QWidget>

class FocusNode;
class QLabel;
class QPlainTextEdit;
class QToolButton;
class SmallOutlineBtn;
class TextController;

class AiPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 126;
  static constexpr int kBoxHeight = 100;

  struct Colors {
    QColor background;  // the theme's secondary colour
    QColor text;
    QColor primary;     // the send button
  };

  AiPanel(TextController *field, FocusNode *focusNode, const QString &hint, QWidget *parent = nullptr);
  ~AiPanel() override;

  // The width of the text area (at most 900): the panel is 12 wider.
  void setTextWidth(int width);
  void setReadOnly(bool readOnly);
  void setQuota(const QString &text);
  void setColors(const Colors &colors);

  QPlainTextEdit *field() const { return edit_; }
  QToolButton *closeButton() const { return close_; }
  SmallOutlineBtn *sendButton() const { return send_; }
  QLabel *quotaLabel() const { return quota_; }
  QLabel *reportLink() const { return report_; }
  QString quota() const { return quotaText_; }

signals:
  // Enter in the field or "发送".
  void sendRequested();
  void closeRequested();
  void reportRequested();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void showField();
  void elideQuota();

  TextController *controller_;
  FocusNode *focusNode_;
  QWidget *box_;
  QPlainTextEdit *edit_;
  QToolButton *close_;
  SmallOutlineBtn *send_;
  QLabel *quota_;
  QLabel *report_;
  QString quotaText_;
  int listener_ = 0;
  bool syncing_ = false;
};
