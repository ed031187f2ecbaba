/*
 * Lays out a find and replace bar and connects it to a SearchBarNoteState, which does the
 * searching. Typed text goes from the fields to the state; the arrows, the replace button and a
 * submitted search call it too, and its matchesChanged signal brings the count text back to the
 * label. The bar owns the two text controllers the fields work on, which sets the order of
 * destruction. Colours arrive separately through setColors, which also redraws the replace icon.
 */
#include "note_page/search_bar_note.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "base/text_controller.h"
#include "editor/search_bar_state.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/small_outline_btn.h"

#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcSearchBar, "note_page.search_bar", QtWarningMsg)

namespace {
constexpr int kFieldWidth = 90, kFieldHeight = 30, kArrow = 26, kCountWidth = 60;
// The search field takes the first row beside the arrows, so what is typed
// shows; the count sits after the replace button.
constexpr int kSearchWidth = SearchBarNote::kWidth - 6 - 6 - 4 - 2 * kArrow - 6;

// A field's box: the secondary colour, a 1-pixel 0xFFEAEAEA border, radius 5.
QString fieldSheet(const QColor &fill) {
  // The id selector matches both fields, which share this object name, and keeps the border off
  // their child widgets. HexArgb carries the colour's alpha into the sheet.
  return QStringLiteral("#findField { background: %1; border: 1px solid #EAEAEA; border-radius: 5px; }")
      .arg(fill.name(QColor::HexArgb));
}

// Draws two opposite arrows in a box of 16 units. The pixmap has 32 pixels a side with a ratio of
// 2, set before the painter starts, so the coordinates stay in units of 16.
QIcon replaceIcon(const QColor &color) {
  QPixmap pm(QSize(16, 16) * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(3, 5), QPointF(13, 5));
  p.drawLine(QPointF(10, 2), QPointF(13, 5));
  p.drawLine(QPointF(13, 11), QPointF(3, 11));
  p.drawLine(QPointF(6, 14), QPointF(3, 11));
  return QIcon(pm);
}
}  // namespace

// Returns a reference to one shared value, so assigning to it changes the delay for every bar.
// submit reads it at each call.
int &SearchBarNote::refocusDelayMs() {
  static int ms = 100;
  return ms;
}

SearchBarNote::SearchBarNote(EditorMachine *editor, FocusNode *searchFocus, QWidget *parent)
    : QWidget(parent), searchText_(std::make_unique<TextController>()),
      replacementText_(std::make_unique<TextController>()) {
  setObjectName(QStringLiteral("searchBarNote"));
  setFixedSize(kWidth, kHeight);
  setAutoFillBackground(true);
  // Created before the fields and buttons, whose callbacks all go through it. As a child of the
  // bar it is deleted with the bar's other children.
  state_ = new SearchBarNoteState(editor, this);

  // Each edit goes to the state at once, while submitting the field steps to the next match
  // through submit.
  search_ = new AppBarSearch(*searchText_, searchFocus, QStringLiteral("搜索"),
                              [this](const QString &text) { state_->searchOnchange(text); },
                              AppBarSearch::Options{.autoFocus = true, .height = kFieldHeight, .icon = {},
                                                     .onSearch = [this](const QString &) { submit(); }},
                              this);
  search_->setObjectName(QStringLiteral("findField"));
  replace_ = new AppBarSearch(*replacementText_, nullptr, QStringLiteral("替换"),
                               [this](const QString &text) { state_->setReplacement(text); },
                               AppBarSearch::Options{.autoFocus = false, .height = kFieldHeight, .icon = {}, .onSearch = {}},
                               this);
  replace_->setObjectName(QStringLiteral("findField"));
  search_->setFixedSize(kSearchWidth, kFieldHeight);
  replace_->setFixedSize(kFieldWidth, kFieldHeight);
  // The clear mark needs no more than an arrow's box.
  for (AppBarSearch *f : {search_, replace_}) f->clearButton()->setFixedWidth(kArrow);
  // A press on the buttons leaves the focus in the search field when it has it.
  setFocusProxy(search_->lineEdit());

  auto arrow = [this](Qt::ArrowType type, const char *name, const QString &tip) {
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setArrowType(type);
    b->setAutoRaise(true);
    // Clicking an arrow must not take the focus, so typing can go on in the field.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(tip);
    b->setFixedSize(kArrow, kArrow);
    return b;
  };
  prev_ = arrow(Qt::UpArrow, "find:prev", QStringLiteral("上一个"));
  next_ = arrow(Qt::DownArrow, "find:next", QStringLiteral("下一个"));
  connect(prev_, &QToolButton::clicked, this, guard(lcSearchBar, "previous match", [this] { state_->previous(); }));
  connect(next_, &QToolButton::clicked, this, guard(lcSearchBar, "next match", [this] { state_->next(); }));

  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("findCount"));
  count_->setFixedSize(kCountWidth, kArrow);
  QFont f = count_->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Normal);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  count_->setFont(f);
  // Set once by hand, since the connection below brings only later changes.
  count_->setText(state_->countText());
  connectGuarded(state_, &SearchBarNoteState::matchesChanged, this, lcSearchBar, "count",
                 [this] { count_->setText(state_->countText()); });

  replaceBtn_ = new SmallOutlineBtn({.width = 50, .height = 30, .text = QStringLiteral("替换"), .fontSize = 12},
                                    [this] { guarded(lcSearchBar, "replace", [this] { state_->replaceSearch(); }); },
                                    this);
  replaceBtn_->setObjectName(QStringLiteral("find:replace"));

  // Padded 6 left and right, 16 top and bottom; two rows 2 apart, each padded 2.
  const int row1 = 16 + 2, row2 = row1 + kFieldHeight + 2 + 2 + 2;
  // The rows start at 18 and 54. The search field's width is kWidth less 74, so the arrows start
  // at kWidth - 58 and end 6 before the right edge. The extra 2 on the arrows and the count
  // centres their height of 26 in a row of 30.
  int x = 6 + 6;
  search_->move(x, row1);
  x += kSearchWidth + 4;
  prev_->move(x, row1 + 2);
  next_->move(x + kArrow, row1 + 2);
  replace_->move(6 + 6, row2);
  replaceBtn_->move(6 + 6 + kFieldWidth + 12, row2);
  count_->move(kWidth - 6 - kCountWidth, row2 + 2);
}

// Members are destroyed before the QWidget base deletes its children. Left to the base, the fields
// would still exist after the text controllers they use were gone, so they are deleted here first.
SearchBarNote::~SearchBarNote() {
  // The fields stop listening to the controllers before these go.
  delete search_;
  delete replace_;
}

QString SearchBarNote::countText() const { return count_->text(); }

void SearchBarNote::setColors(const Colors &colors) {
  // Skips the style sheets, palettes and icon drawing below when nothing changed.
  if (colors == colors_) return;
  colors_ = colors;
  QPalette p = palette();
  p.setColor(QPalette::Window, colors.secondary);
  p.setColor(QPalette::WindowText, colors.surface);
  p.setColor(QPalette::ButtonText, colors.surface);
  // The fields' texts, hints and magnifier too: the page's palette under the
  // bar may be another theme's.
  p.setColor(QPalette::Text, colors.surface);
  QColor hint = colors.surface;
  // 128 of 255 shows the hints at about half the strength of the typed text.
  hint.setAlpha(128);
  p.setColor(QPalette::PlaceholderText, hint);
  setPalette(p);
  for (AppBarSearch *f : {search_, replace_}) {
    f->setStyleSheet(fieldSheet(colors.secondary));
    f->setPalette(p);
  }
  // The icon is a pixmap with its colour painted in, so a palette change alone would not recolour
  // it.
  replace_->setIcon(replaceIcon(colors.surface));
  // Passes a whole look, so the size, text and font size from the constructor are repeated beside
  // the new colours.
  replaceBtn_->setLook({.width = 50,
                         .height = 30,
                         .text = QStringLiteral("替换"),
                         .fontSize = 12,
                         .textColor = colors.surface,
                         .fontWeight = 400,
                         .borderColor = colors.surface,
                         .fillColor = colors.onSecondary});
}

void SearchBarNote::paintEvent(QPaintEvent *event) {
  QWidget::paintEvent(event);
  // A 0.8-pixel line at the bottom in the outline colour.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors_.outline, 0.8));
  // The pen is centred on its path, so 0.4 above the bottom edge keeps the full 0.8 inside the
  // widget.
  p.drawLine(QPointF(0, height() - 0.4), QPointF(width(), height() - 0.4));
}

// Steps to the next match, then gives the search field the focus again if it has lost it by the
// time the delay ends, so Enter can be pressed repeatedly. The bar is the timer's context object,
// so the callback does not run once the bar is destroyed.
void SearchBarNote::submit() {
  state_->next();
  QTimer::singleShot(refocusDelayMs(), this, [this] {
    guarded(lcSearchBar, "refocus", [this] {
      if (!search_->lineEdit()->hasFocus()) search_->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
  });
}
