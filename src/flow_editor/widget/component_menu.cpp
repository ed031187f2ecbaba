/*
 * Builds the style controls for one component and writes their values back to it. The constructor
 * copies the style record into style_ and adds the groups from left to right; each control's
 * handler changes one field of style_ and calls apply. apply refreshes the icons, writes the
 * copies into the component, notifies it and emits applied. The component is held weakly, so the
 * bar does not keep it alive.
 */
#include "flow_editor/widget/component_menu.h"

#include "base/connect_guarded.h"
#include "diagram_editor/canvas_context/component_data.h"
#include "ui_kit/dialog_service.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

ComponentMenu::Groups ComponentMenu::groupsOf(const std::optional<QString> &type) {
  const QString t = type.value_or(QString());
  // These two must be tested before the next line: both contain "lane" and would otherwise lose
  // the fill group.
  if (t == QLatin1String("lane_life") || t == QLatin1String("lane_active")) return {false, true, 194};
  if (t.contains(QLatin1String("lane")) || t.contains(QLatin1String("comment")) || t.contains(QLatin1String("remark")))
    return {false, false, 194};
  return {};
}

const QList<double> &ComponentMenu::textSizes() {
  static const QList<double> sizes = steps(10, 2, 20);
  return sizes;
}

const QList<double> &ComponentMenu::borderWidths() {
  static const QList<double> widths = steps(1, 1, 10);
  return widths;
}

ComponentMenu::ComponentMenu(std::shared_ptr<ComponentData> component, const StyleBarColors &colors, int width,
                             DialogService *dialogs, QWidget *parent)
    : StyleBar(colors, width, parent), component_(component), dialogs_(dialogs) {
  setObjectName(QStringLiteral("componentMenu"));
  style_ = Style::of(component->dynamicData());
  const Groups groups = groupsOf(component->type);

  QStringList sizes, widths;
  for (double s : textSizes()) sizes << QString::number(int(s));
  for (double w : borderWidths()) widths << QString::number(w, 'f', 1);

  QHBoxLayout *font = addGroup(component->leve == 2 ? QStringLiteral("|   字体:") : QStringLiteral("   字体:"),
                               groups.fontWidth);
  // indexOf compares exactly: 14 gives index 2, while 13 or 14.5 gives -1.
  textSize_ = addBox(font, sizes, int(textSizes().indexOf(style_.textSize)), 60);
  connectGuarded(textSize_, &QComboBox::activated, this, [this](int i) {
    // An index outside the list leaves the size as it was.
    style_.textSize = textSizes().value(i, style_.textSize);
    apply();
  });
  QToolButton *textColor = addButton(font, StyleGlyph::textColor, QStringLiteral("字体颜色"), 20);
  // The colour is read at the click, so the dialog opens with the latest choice; the member
  // pointer tells pickColor which field to set.
  connectGuarded(textColor, &QToolButton::clicked, this, [this] { pickColor(style_.textColor, &Style::textColor); });
  bold_ = addButton(font, StyleGlyph::bold, QStringLiteral("加粗"), 22);
  connectGuarded(bold_, &QToolButton::clicked, this, [this] {
    style_.textBold = !style_.textBold;
    apply();
  });
  // For types without this group alignments_ stays as default-constructed, and paintStateIcons
  // passes it on like that.
  if (groups.alignment) {
    alignments_ = addAlignments(font, [this](Alignment a) {
      style_.textAlignment = a;
      apply();
    });
  }

  if (groups.fill) {
    QHBoxLayout *fill = addGroup(QStringLiteral("|   背景:"), 120);
    QToolButton *b = addButton(fill, StyleGlyph::fill, QStringLiteral("背景颜色"), 20);
    connectGuarded(b, &QToolButton::clicked, this, [this] { pickColor(style_.color, &Style::color); });
  }

  QHBoxLayout *border = addGroup(QStringLiteral("|   边框:"), 186);
  borderWidth_ = addBox(border, widths, int(borderWidths().indexOf(style_.borderWidth)), 60);
  connectGuarded(borderWidth_, &QComboBox::activated, this, [this](int i) {
    style_.borderWidth = borderWidths().value(i, style_.borderWidth);
    apply();
  });
  QToolButton *borderColor = addButton(border, StyleGlyph::borderColor, QStringLiteral("边框颜色"), 20);
  connectGuarded(borderColor, &QToolButton::clicked, this,
                 [this] { pickColor(style_.borderColor, &Style::borderColor); });
  finish();
  // Comes after the groups because it uses bold_ and alignments_, which are set while they are
  // built.
  paintStateIcons();
}

void ComponentMenu::paintStateIcons() {
  paintTextToggles(bold_, style_.textBold, alignments_, style_.textAlignment, colors().surface, colors().onSurface);
}

void ComponentMenu::apply() {
  paintStateIcons();
  // The strong reference keeps the component alive until its listeners and the receivers of
  // applied have run. If it has already gone, only style_ and the icons have changed.
  const std::shared_ptr<ComponentData> c = component_.lock();
  if (!c) return;
  // Written before the notification so that listeners find the new values in the record.
  style_.writeTo(c->dynamicData());
  c->notifyListeners();
  emit applied();
}

void ComponentMenu::pickColor(QRgb current, QRgb Style::*field) {
  if (!dialogs_) return;
  // The bar is the answer's context: an answer after the bar went is dropped,
  // and one after the component went writes nothing (apply).
  dialogs_->color(QColor::fromRgba(current), this, [this, field](std::optional<QColor> picked) {
    // Sent for a cancelled pick as well, and before the new colour is applied.
    emit dialogClosed();
    if (!picked) return;
    // Only the chosen field is replaced, so other changes made to style_ while the dialog was open
    // are kept.
    style_.*field = picked->rgba();
    apply();
  });
}
