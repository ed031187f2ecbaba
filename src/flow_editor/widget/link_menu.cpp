/*
 * Edits the line style of one link through combo boxes and a colour dialog. The constructor fills
 * style_ from the link and sets up the controls from it; each handler changes one field of style_
 * and calls apply(), which writes all the fields back. The link is held weakly, so an open bar
 * does not keep a deleted link alive.
 */
#include "flow_editor/widget/link_menu.h"

#include "base/connect_guarded.h"
#include "diagram_editor/canvas_context/link_data.h"
#include "ui_kit/dialog_service.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QToolButton>

LinkMenu::Style LinkMenu::Style::of(const LinkStyle &s) {
  // The values are positional and must follow the order of Style's fields.
  return {s.color, s.lineType, s.lineWidth, s.arrowType, s.arrowSize, s.backArrowType, s.backArrowSize};
}

void LinkMenu::Style::writeTo(LinkStyle &s) const {
  s.color = color;
  s.lineType = lineType;
  s.lineWidth = lineWidth;
  s.arrowType = arrowType;
  s.arrowSize = arrowSize;
  s.backArrowType = backArrowType;
  s.backArrowSize = backArrowSize;
}

const QList<double> &LinkMenu::lineWidths() {
  // Ten values: the last is 1 + 9 * 0.5 = 5.5.
  static const QList<double> widths = steps(1, 0.5, 10);
  return widths;
}

QString LinkMenu::widthText(double width) {
  // The shortest text that reads back as the value, with ".0" on whole numbers.
  const QString text = QString::number(width, 'g', QLocale::FloatingPointShortest);
  // 2 becomes "2.0" and 1.5 stays "1.5"; a text with an exponent is left alone, as ".0" after it
  // would not read as a number.
  return text.contains(u'.') || text.contains(u'e') ? text : text + QStringLiteral(".0");
}

const QStringList &LinkMenu::lineTypeTexts() {
  // The order is the numeric order of LineType: the constructor selects a row by int(lineType) and
  // casts the chosen row back. arrowTypeTexts is tied to ArrowType in the same way.
  static const QStringList texts{QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线")};
  return texts;
}

const QStringList &LinkMenu::arrowTypeTexts() {
  static const QStringList texts{QStringLiteral("无"),   QStringLiteral("箭头"),   QStringLiteral("尖箭头"),
                                 QStringLiteral("点"),   QStringLiteral("中心点"), QStringLiteral("半圆")};
  return texts;
}

LinkMenu::LinkMenu(std::shared_ptr<LinkData> link, const StyleBarColors &colors, int width, DialogService *dialogs,
                   QWidget *parent)
    : StyleBar(colors, width, parent), link_(link), dialogs_(dialogs) {
  setObjectName(QStringLiteral("linkMenu"));
  style_ = Style::of(link->linkStyle);

  QStringList widths;
  for (double w : lineWidths()) widths << widthText(w);
  // A width outside the list gives -1; style_ still holds the real width, so using another control
  // writes it back unchanged.
  const int widthIndex = int(lineWidths().indexOf(style_.lineWidth));

  QHBoxLayout *line = addGroup(QStringLiteral("   连线:"), 270);
  width_ = addBox(line, widths, widthIndex, 80);
  // activated fires on the user's choice only, not when code sets the index.
  connectGuarded(width_, &QComboBox::activated, this, [this](int i) {
    style_.lineWidth = lineWidths().value(i, style_.lineWidth);
    apply();
  });
  QToolButton *color = addButton(line, StyleGlyph::borderColor, QStringLiteral("连线颜色"), 20);
  connectGuarded(color, &QToolButton::clicked, this, [this] {
    if (!dialogs_) return;
    // The bar is the answer's context; a link gone meanwhile takes nothing (apply).
    dialogs_->color(QColor::fromRgba(style_.color), this, [this](std::optional<QColor> picked) {
      // Sent before the check, so a cancelled dialog is reported too.
      emit dialogClosed();
      if (!picked) return;
      style_.color = picked->rgba();
      apply();
    });
  });
  lineType_ = addBox(line, lineTypeTexts(), int(style_.lineType), 80);
  connectGuarded(lineType_, &QComboBox::activated, this, [this](int i) {
    style_.lineType = LineType(i);
    apply();
  });
  addGap(8);
  QHBoxLayout *start = addGroup(QStringLiteral("|   起点:"), 150);
  // The start of the link is the back arrow, the end the plain one. Neither arrow size has a
  // control here; both pass through style_ unchanged.
  startArrow_ = addBox(start, arrowTypeTexts(), int(style_.backArrowType), 80);
  connectGuarded(startArrow_, &QComboBox::activated, this, [this](int i) {
    style_.backArrowType = ArrowType(i);
    apply();
  });
  addGap(8);
  QHBoxLayout *end = addGroup(QStringLiteral("|   终点:"), 150);
  endArrow_ = addBox(end, arrowTypeTexts(), int(style_.arrowType), 80);
  connectGuarded(endArrow_, &QComboBox::activated, this, [this](int i) {
    style_.arrowType = ArrowType(i);
    apply();
  });
  finish();
}

void LinkMenu::apply() {
  const std::shared_ptr<LinkData> l = link_.lock();
  // The locked pointer keeps the link alive through the notification; with the link gone,
  // applied() is not emitted.
  if (!l) return;
  style_.writeTo(l->linkStyle);
  // After the write, so that listeners read the new style.
  l->notifyListeners();
  emit applied();
}
