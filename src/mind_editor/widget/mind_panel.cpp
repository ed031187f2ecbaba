/*
 * Shows two round buttons, each opening a column of three choices above it, and applies the picked
 * choice to the map. The open flags change only in setColumns, which refreshes looks and layout
 * through setColors and then emits columnsChanged, so listeners meet the new size. The Choice
 * enum, kChoices and the pictures in setColors share one order: values up to `down` are layouts,
 * the later ones themes.
 */
#include "mind_editor/widget/mind_panel.h"

#include "base/connect_guarded.h"
#include "mind_editor/policy/mind_policy_set.h"
#include "mind_editor/policy/mind_theme.h"
#include "mind_editor/widget/mind_option_icon.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMindPanel, "mind.panel", QtWarningMsg)

// Outside any namespace, as the resource macro needs.
static void initMindResources() { Q_INIT_RESOURCE(mind_resources); }

namespace {

struct ChoiceText {
  const char16_t *tip;
  const char *arg;
};
// Indexed by Choice, so the rows must keep the enum's order; `arg` is the word handed to
// mind_theme.
constexpr ChoiceText kChoices[] = {{u"左右模式", "leftRight"}, {u"全部向右", "right"}, {u"全部向下", "down"},
                                   {u"简黑", "dark"},          {u"简蓝", "blue"},      {u"彩虹", "color"}};

OptionIconLook look(const QString &tip, const QString &picture, QRgb fill) {
  OptionIconLook l;
  l.size = 34;
  l.color = fill;
  l.tooltip = tip;
  l.iconPath = picture;
  return l;
}

}  // namespace

MindPanel::MindPanel(MindPolicySet *policy, int spacing, QWidget *parent)
    : QWidget(parent), policy_(policy), spacing_(spacing) {
  // Comes before the first look that names a picture; resources in a static library need this
  // explicit call.
  initMindResources();
  setObjectName(QStringLiteral("mindPanel"));
  setAttribute(Qt::WA_TranslucentBackground);
  modelButton_ = new MindOptionIcon({}, this);
  themeButton_ = new MindOptionIcon({}, this);
  connectGuarded(modelButton_, &QAbstractButton::clicked, this, lcMindPanel, "layout column", [this] { toggle(true); });
  connectGuarded(themeButton_, &QAbstractButton::clicked, this, lcMindPanel, "theme column", [this] { toggle(false); });
  for (int i = 0; i < count; ++i) {
    auto *b = new MindOptionIcon({}, this);
    connectGuarded(b, &QAbstractButton::clicked, this, lcMindPanel, "map choice", [this, i] { choose(i); });
    choices_ << b;
  }
  // Replaces the empty looks the buttons were made with and runs the first relayout. The six
  // choices must exist by now, as setColors indexes them.
  setColors(colors_);
}

// Serves as the refresh after a column opens or closes too, since an open column's button is
// filled with kOpen instead of the background colour.
void MindPanel::setColors(const Colors &colors) {
  colors_ = colors;
  const QRgb bg = colors.onSecondary;
  modelButton_->setLook(look(QStringLiteral("更换模式"), QStringLiteral(":/assets/images/mind-map1.png"),
                             showModel_ ? kOpen : bg));
  themeButton_->setLook(
      look(QStringLiteral("更换风格"), QStringLiteral(":/assets/images/theme.png"), showTheme_ ? kOpen : bg));
  const QString pictures[count] = {QStringLiteral(":/assets/images/mind-map3.png"),
                                   QStringLiteral(":/assets/images/mind-map1.png"),
                                   QStringLiteral(":/assets/images/mind-map4.png"),
                                   QStringLiteral(":/assets/images/mind-map.png"),
                                   QStringLiteral(":/assets/images/mind-map.png"),
                                   colors.dark ? QStringLiteral(":/assets/images/mind-map-black.jpg")
                                               : QStringLiteral(":/assets/images/mind-map.jpg")};
  for (int i = 0; i < count; ++i) {
    OptionIconLook l = look(QString::fromUtf16(kChoices[i].tip), pictures[i], bg);
    if (i == blue) l.iconColor = kOpen;
    if (i == rainbow) {
      // The picture itself inside a ring of the on-secondary colour.
      l.tinted = false;
      l.iconPadding = 1.8;
    }
    choices_[i]->setLook(l);
  }
  for (MindOptionIcon *b : findChildren<MindOptionIcon *>()) b->setSurface(colors.surface);
  relayout();
}

QStringList MindPanel::shownTips() const {
  QStringList out{modelButton_->toolTip(), themeButton_->toolTip()};
  // Visibility is asked relative to the panel, so the answer holds even while the panel itself is
  // hidden.
  for (MindOptionIcon *b : choices_)
    if (b->isVisibleTo(this)) out << b->toolTip();
  return out;
}

MindOptionIcon *MindPanel::button(const QString &tip) const {
  for (MindOptionIcon *b : findChildren<MindOptionIcon *>())
    if (b->toolTip() == tip && b->isVisibleTo(this)) return b;
  // A choice in a closed column ends here too.
  return nullptr;
}

void MindPanel::toggle(bool model) {
  if (model) setColumns(!showModel_, false);
  else setColumns(false, !showTheme_);
}

void MindPanel::choose(int choice) {
  const QString arg = QString::fromLatin1(kChoices[choice].arg);
  // Leans on the enum's order. The columns close even when the policy set is gone or not
  // initialized and the map is left alone.
  if (choice <= down) {
    if (policy_ && policy_->isInitialized()) mind_theme::updateModel(*policy_, arg);
    setColumns(false, false);
  } else {
    if (policy_ && policy_->isInitialized()) mind_theme::updateTheme(*policy_, arg);
    // No caller of setColumns opens both columns, so showModel_ is false whenever a theme choice
    // can be clicked.
    setColumns(showModel_, false);
  }
}

void MindPanel::setColumns(bool model, bool theme) {
  // An unchanged state returns before the signal, so columnsChanged always stands for a real
  // change.
  if (model == showModel_ && theme == showTheme_) return;
  showModel_ = model;
  showTheme_ = theme;
  setColors(colors_);
  emit columnsChanged();
}

void MindPanel::relayout() {
  // The width comes from setLook's fixed size, so the looks must be set before this runs.
  const int side = modelButton_->width();
  // Steps from circle to circle, not widget to widget: widgets 40 wide at a step of 42 overlap
  // nowhere, and their 3 px margins leave 8 between circles.
  const int step = 34 + kGap;
  const bool open = showModel_ || showTheme_;
  const int height = side + (open ? 3 * step : 0);
  setFixedSize(2 * side + spacing_, height);
  modelButton_->move(0, height - side);
  themeButton_->move(side + spacing_, height - side);
  for (int i = 0; i < count; ++i) {
    const bool inModel = i <= down;
    const bool shown = inModel ? showModel_ : showTheme_;
    choices_[i]->setVisible(shown);
    if (!shown) continue;
    // From the top: the first choice highest.
    const int row = inModel ? i : i - dark;
    // With side 40 and step 42 an open panel is 40 + 126 = 166 high: rows 0, 1 and 2 lie at 0, 42
    // and 84, and the bottom button at 126.
    choices_[i]->move(inModel ? 0 : side + spacing_, height - side - (3 - row) * step);
  }
}
