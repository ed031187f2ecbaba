// ComponentMenu: the style bar of one selected flowchart component. It reads
// the component's style record once, into working copies, and every control
// changes its copy, then writes all seven copies back into the record and
// notifies the component; changes made elsewhere meanwhile are not read back.
// A colour button asks the colour-picker service; a cancelled pick, or an
// answer arriving after the bar or its component has gone, writes nothing.
// Which groups show depends on the component's type (groupsOf).
#pragma once
#include "diagram_editor/canvas_context/style_record.h"
#include "flow_editor/widget/style_bar.h"

#include <memory>
#include <optional>

class ComponentData;
class DialogService;

class ComponentMenu : public StyleBar {
  Q_OBJECT
public:
  // The working copies of the record's style fields, written back all seven.
  using Style = StyleValues;

  // What the type of the component shows.
  struct Groups {
    bool alignment = true;
    bool fill = true;
    int fontWidth = 330;
    bool operator==(const Groups &) const = default;
  };
  static Groups groupsOf(const std::optional<QString> &type);

  // 10, 12, ..., 48 and 1.0, 2.0, ..., 10.0.
  static const QList<double> &textSizes();
  static const QList<double> &borderWidths();

  // `dialogs` may be null (the colour buttons then do nothing).
  ComponentMenu(std::shared_ptr<ComponentData> component, const StyleBarColors &colors, int width,
                DialogService *dialogs, QWidget *parent = nullptr);

  // The component the bar was made for; null once it has gone.
  std::shared_ptr<ComponentData> component() const { return component_.lock(); }
  const Style &style() const { return style_; }
  QComboBox *textSizeBox() const { return textSize_; }
  QComboBox *borderWidthBox() const { return borderWidth_; }

signals:
  // The working copies were written into the record.
  void applied();

private:
  void apply();
  void pickColor(QRgb current, QRgb Style::*field);
  void paintStateIcons();

  std::weak_ptr<ComponentData> component_;
  DialogService *dialogs_ = nullptr;
  Style style_;
  QComboBox *textSize_ = nullptr;
  QComboBox *borderWidth_ = nullptr;
  QToolButton *bold_ = nullptr;
  AlignmentButtons alignments_;
};
