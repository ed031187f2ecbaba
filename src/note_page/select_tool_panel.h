// SelectToolPanel: the selection bar of the text layer, shown under a text
// selection made with the mouse: one 40 × 40 button per inline entry of the
// tool list (from the link entry to the text-style eraser), each with the
// entry's picture in its colour and a tooltip "name（key | md）", in a box
// 376 × 50. A tap hands the entry's type to the tool callback. It keeps no
// state of the note's: the page hands it place, colours and visibility.
#pragma once
#include "note_page/panel_frame.h"
#include "utils/tool_list.h"

#include <functional>

class QToolButton;

class SelectToolPanel : public PanelFrame {
  Q_OBJECT
public:
  using ToolCallback = std::function<void(const QString &type)>;
  struct Colors {
    QColor secondary, line, surface, shadow;
    bool operator==(const Colors &) const = default;
  };
  static constexpr int kWidth = 376, kHeight = 50, kButton = 40;

  SelectToolPanel(const QList<tools::ToolEntry> &entries, ToolCallback onTool, QWidget *parent = nullptr);

  void setColors(const Colors &colors);
  QList<QToolButton *> buttons() const { return buttons_; }
  QStringList tooltips() const;
  // The button of that type; none when the bar has no such entry.
  QToolButton *button(const QString &type) const;

protected:
  void showEvent(QShowEvent *event) override;

private:
  // The buttons' pictures in the current colours: drawn when the bar shows.
  void drawIcons();

  QList<tools::ToolEntry> entries_;
  QList<QToolButton *> buttons_;
  ToolCallback onTool_;
  Colors colors_;
  bool iconsDrawn_ = true;  // none before the first colours
};
