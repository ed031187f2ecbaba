// TextPanels: the three panels the note page lays over its page area while
// the text layer is on top: the insert popup (InsertPanel), the selection bar
// (SelectToolPanel), the link bar (LinkToolPanel) and the emoji panel
// (EmojiToolPanel), stacked in that order.
// They keep no state of their own: each change of the page's panel state
// (TextPanelState) and each controller notification brings them up to date
// from the panel flags, rectangles, highlight, the scroll offset and the note
// area size, and a notification that leaves a panel's inputs as they were
// touches nothing of that panel. Their buttons act through the
// page: the tool callback (InsertCommands::handleTool), following a link
// (PageTaps::linkGo) and the link dialog, each link action closing the bar.
#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <optional>

class EditorMachine;
class TextPanelState;
class EmojiToolPanel;
class InsertCommands;
class LinkToolPanel;
class PageTaps;
class SelectToolPanel;
class InsertPanel;
class QGraphicsProxyWidget;
class QGraphicsView;
class QWidget;
namespace apptheme {
struct AppTheme;
}

class TextPanels : public QObject {
  Q_OBJECT
public:
  // Where the text is shown: the page's view (it keeps the focus when a panel
  // is clicked, so the text keeps its selection), the canvas item of the text
  // board and the editor in that board.
  struct Canvas {
    QGraphicsView *view = nullptr;
    QGraphicsProxyWidget *board = nullptr;
    QWidget *editor = nullptr;
  };
  TextPanels(EditorMachine *editor, TextPanelState *panels, InsertCommands *inserts, PageTaps *taps, QWidget *area,
             const Canvas &canvas, QObject *parent);

  // The theme's colours (changed in place when they differ).
  void setTheme(const apptheme::AppTheme &theme);
  // Reads the panel state and the controller; changes only the panels whose
  // inputs differ.
  void refresh();
  // Puts the panels on top of the page area's other children, in order.
  void raise();
  // The insert list's scroll offset (the page's UP and DOWN keys).
  void scrollInsertList(double offset);

  InsertPanel *insertPanel() const;
  SelectToolPanel *selectPanel() const;
  LinkToolPanel *linkPanel() const;
  EmojiToolPanel *emojiPanel() const;
  // A rectangle of the text layout in the page area, scrolled and zoomed as shown.
  QRectF textRectInArea(const QRectF &layoutRect) const;
  // Refreshes that changed a panel, for tests and benchmarks.
  int panelUpdates() const { return updates_; }

private:
  struct Inputs {
    bool shown = false;
    std::optional<QRectF> rect;
    QRectF line;  // the rectangle in the page area
    QSize area;
    QString extra;  // the highlight, the link
    std::optional<int> start, end;
    bool operator==(const Inputs &) const = default;
  };

  QPointer<EditorMachine> em_;
  QPointer<TextPanelState> state_;
  QPointer<QWidget> area_;
  QPointer<QGraphicsView> view_;
  QPointer<QGraphicsProxyWidget> board_;
  QPointer<QWidget> editor_;
  // Children of the page area, which may go before this object does.
  QPointer<InsertPanel> insert_;
  QPointer<SelectToolPanel> select_;
  QPointer<LinkToolPanel> link_;
  QPointer<EmojiToolPanel> emoji_;
  Inputs insertIn_, selectIn_, linkIn_, emojiIn_;
  int updates_ = 0;
};
