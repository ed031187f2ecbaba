// LinkMenu: the style bar of one selected flowchart link (between components
// or free). It reads the link's style once, into working copies; every
// control changes its copy, then writes colour, line type, width and both
// arrow kinds and sizes back into the link's style (the label stays) and
// notifies the link, whose points are not recomputed. A colour pick works as
// in the component's bar: cancelled or late answers write nothing.
#pragma once
#include "diagram_editor/canvas_context/link_style.h"
#include "flow_editor/widget/style_bar.h"

#include <memory>

class DialogService;
class LinkData;

class LinkMenu : public StyleBar {
  Q_OBJECT
public:
  // The working copies of the link's style fields.
  struct Style {
    QRgb color = 0;
    LineType lineType = LineType::solid;
    double lineWidth = 1.5;
    ArrowType arrowType = ArrowType::none;
    double arrowSize = 0;
    ArrowType backArrowType = ArrowType::none;
    double backArrowSize = 0;

    static Style of(const LinkStyle &style);
    // Every field but the label, in the bar's order.
    void writeTo(LinkStyle &style) const;
    bool operator==(const Style &) const = default;
  };

  // 1.0, 1.5, ..., 5.5 and their texts ("1.0", "1.5", ...).
  static const QList<double> &lineWidths();
  static QString widthText(double width);
  // "实线", "虚线", "点线" by LineType; "无", "箭头", ... by ArrowType.
  static const QStringList &lineTypeTexts();
  static const QStringList &arrowTypeTexts();

  // `dialogs` may be null (the colour button then does nothing).
  LinkMenu(std::shared_ptr<LinkData> link, const StyleBarColors &colors, int width, DialogService *dialogs,
           QWidget *parent = nullptr);

  std::shared_ptr<LinkData> link() const { return link_.lock(); }
  const Style &style() const { return style_; }
  QComboBox *widthBox() const { return width_; }
  QComboBox *lineTypeBox() const { return lineType_; }
  QComboBox *startArrowBox() const { return startArrow_; }
  QComboBox *endArrowBox() const { return endArrow_; }

signals:
  // The working copies were written into the link's style.
  void applied();

private:
  void apply();

  std::weak_ptr<LinkData> link_;
  DialogService *dialogs_ = nullptr;
  Style style_;
  QComboBox *width_ = nullptr;
  QComboBox *lineType_ = nullptr;
  QComboBox *startArrow_ = nullptr;
  QComboBox *endArrow_ = nullptr;
};
