// TextPanels: the three panels the note page lays over its page area while
// the text layer is on top: the insert popup (ToolPanelPc), the selection bar
// (SelectToolPanel), the link bar (LinkToolPanel) and the emoji panel
// (EmojiToolPanel), stacked in that order.
// They keep no state of the note's: each controller notification brings them
// up to date from the controller's flags, rectangles, highlight, scroll
// offset and note area size, and a notification that leaves a panel's inputs
// as they were touches nothing of that panel. Their buttons act through the
// page: the tool callback (InsertCommands::handleTool), following a link
// (PageTaps::linkGo) and the link dialog, each link action closing the bar.
#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <optional>

class EditorMachine;
class EmojiToolPanel;
class InsertCommands;
class LinkToolPanel;
class PageTaps;
class SelectToolPanel;
class ToolPanelPc;
class QWidget;
namespace apptheme {
struct AppTheme;
}

class TextPanels : public QObject {
  Q_OBJECT
public:
  // A click on a panel leaves the focus with `focusKeeper` (the page's view)
  // when it has it, so the text keeps its selection.
  TextPanels(EditorMachine *editor, InsertCommands *inserts, PageTaps *taps, QWidget *area, QWidget *focusKeeper,
             QObject *parent);

  // The theme's colours (changed in place when they differ).
  void setTheme(const apptheme::AppTheme &theme);
  // Reads the controller; changes only the panels whose inputs differ.
  void refresh();
  // Puts the panels on top of the page area's other children, in order.
  void raise();
  // The insert list's scroll offset (the page's UP and DOWN keys).
  void scrollInsertList(double offset);

  ToolPanelPc *insertPanel() const;
  SelectToolPanel *selectPanel() const;
  LinkToolPanel *linkPanel() const;
  EmojiToolPanel *emojiPanel() const;
  // Refreshes that changed a panel, for tests and benchmarks.
  int panelUpdates() const { return updates_; }

private:
  struct Inputs {
    bool shown = false;
    std::optional<QRectF> rect;
    double scroll = 0, width = 0, height = 0;
    QString extra;  // the highlight, the link
    std::optional<int> start, end;
    bool operator==(const Inputs &) const = default;
  };

  QPointer<EditorMachine> em_;
  // Children of the page area, which may go before this object does.
  QPointer<ToolPanelPc> insert_;
  QPointer<SelectToolPanel> select_;
  QPointer<LinkToolPanel> link_;
  QPointer<EmojiToolPanel> emoji_;
  Inputs insertIn_, selectIn_, linkIn_, emojiIn_;
  int updates_ = 0;
};
