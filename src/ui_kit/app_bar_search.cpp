/*
 * Keeps a line edit and the caller's text controller showing the same text and selection. A
 * keystroke travels from the edit's signals through pushToController() into the controller, whose
 * listener, onSearchChange(), writes the value back to the edit, shows or hides the clear button
 * and then calls the change callback. A change made elsewhere enters at the listener and takes the
 * same way from there. While the listener writes to the edit, syncing_ stops the edit's signals
 * from pushing again. Focus also runs both ways: the focus node can ask for it, and the event
 * filter reports it back.
 */
#include "ui_kit/app_bar_search.h"

#include "base/connect_guarded.h"
#include "base/focus_node.h"
#include "base/guarded.h"
#include "base/text_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcSearchField, "ui.search", QtWarningMsg)

namespace {
constexpr int kIconBox = 24, kIconSize = 20, kClearWidth = 40;

// Twice the pixels with a device pixel ratio of 2, so the icon painters work in logical units:
// size 20 gives a 40 by 40 pixmap drawn on with coordinates 0 to 20.
QPixmap canvas(int size) {
  QPixmap pm(size * 2, size * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  return pm;
}
}  // namespace

// Only the disc takes the given colour, the cross is white. Both are centred on (10, 10) in the
// 20-unit canvas.
QIcon AppBarSearch::cancelIcon(const QColor &color) {
  QPixmap pm = canvas(kIconSize);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
  p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(7, 7), QPointF(13, 13));
  p.drawLine(QPointF(13, 7), QPointF(7, 13));
  return QIcon(pm);
}

// The lens has its centre at 8.75 and a radius of 5.25, so its rim crosses the diagonal at about
// 12.46; the handle starts there, at 12.5.
QIcon AppBarSearch::magnifierIcon(const QColor &color) {
  QPixmap pm = canvas(kIconSize);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QRectF(3.5, 3.5, 10.5, 10.5));
  p.drawLine(QPointF(12.5, 12.5), QPointF(17, 17));
  return QIcon(pm);
}

AppBarSearch::AppBarSearch(TextController &controller, FocusNode *focus, const QString &hint, Callback onChange,
                             QWidget *parent)
    : AppBarSearch(controller, focus, hint, std::move(onChange), Options{}, parent) {}

AppBarSearch::AppBarSearch(TextController &controller, FocusNode *focus, const QString &hint, Callback onChange,
                             const Options &options, QWidget *parent)
    : QWidget(parent), controller_(&controller), focus_(focus), onChange_(std::move(onChange)), options_(options) {
  setObjectName(QStringLiteral("searchField"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  iconBox_ = new QLabel(this);
  iconBox_->setObjectName(QStringLiteral("searchIcon"));
  iconBox_->setFixedWidth(kIconBox);
  iconBox_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The top margin of 2 moves the vertically centred icon down by 1 pixel.
  iconBox_->setContentsMargins(0, 2, 0, 0);
  row->addWidget(iconBox_);

  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("searchInput"));
  edit_->setFrame(false);
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  QFont f = edit_->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Normal);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  edit_->setFont(f);
  edit_->setPlaceholderText(hint);
  // Focus events go to the edit, not to this widget, so they are picked up by eventFilter().
  edit_->installEventFilter(this);
  row->addWidget(edit_, 1);

  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("searchClear"));
  clear_->setAutoRaise(true);
  // Without focus of its own, a click on the button leaves the keyboard focus in the edit.
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setIcon(cancelIcon(QColor(0x9E, 0x9E, 0x9E)));
  clear_->setIconSize(QSize(kIconSize, kIconSize));
  clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
  clear_->setCursor(Qt::PointingHandCursor);
  row->addWidget(clear_);
  connectGuarded(clear_, &QToolButton::clicked, this, lcSearchField, "clear", [this] { onClearInput(); });

  // Needs iconBox_ and clear_ to exist, as it sizes both.
  setFieldHeight(options_.height);
  applyIcon();
  applyTextColors();

  // Emptied before listening: creating the field calls nobody back.
  controller_->clear();
  listener_ = controller_->addListener([this] { onSearchChange(); });
  // Runs before the edit's signals are connected, so nothing is pushed back from here.
  pullFromController();
  updateSuffix();

  // Shared by three signals, since text, caret and selection can each change without the others;
  // each push reads the whole state afresh.
  auto push = [this] {
    if (!syncing_) pushToController();
  };
  connectGuarded(edit_, &QLineEdit::textChanged, this, lcSearchField, "edit", push);
  connectGuarded(edit_, &QLineEdit::cursorPositionChanged, this, lcSearchField, "edit", push);
  connectGuarded(edit_, &QLineEdit::selectionChanged, this, lcSearchField, "edit", push);
  connectGuarded(edit_, &QLineEdit::returnPressed, this, lcSearchField, "submit", [this] {
    if (!options_.onSearch) return;
    // A local copy, so the argument stays the same even if the callback changes the controller's
    // text.
    const QString text = controller_->text();
    options_.onSearch(text);
  });
  if (focus_) {
    connectGuarded(focus_, &FocusNode::focusRequested, edit_, [this] { edit_->setFocus(Qt::OtherFocusReason); });
  }
}

AppBarSearch::~AppBarSearch() {
  // Stops listening, then empties the controller: nobody is called back.
  controller_->removeListener(listener_);
  controller_->clear();
  // The pointer is null when no node was given or when the node was destroyed before the field.
  if (focus_) focus_->setHasFocus(false);
}

void AppBarSearch::setHint(const QString &hint) {
  if (edit_->placeholderText() != hint) edit_->setPlaceholderText(hint);
}

// The height is fixed on the field, the icon box and the clear button together, so the icon stays
// centred and the button can be clicked over the full height.
void AppBarSearch::setFieldHeight(int height) {
  options_.height = height;
  setFixedHeight(height);
  clear_->setFixedSize(kClearWidth, height);
  iconBox_->setFixedHeight(height);
}

void AppBarSearch::setIcon(const QIcon &icon) {
  options_.icon = icon;
  applyIcon();
}

// The default magnifier is painted in the palette's text colour, so it has to be made anew after a
// palette change; a caller's icon keeps its own look.
void AppBarSearch::applyIcon() {
  const QIcon icon = options_.icon.isNull() ? magnifierIcon(palette().color(QPalette::WindowText)) : options_.icon;
  iconBox_->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
}

bool AppBarSearch::isTextEmpty() const { return controller_->text().isEmpty(); }

void AppBarSearch::pushToController() {
  // One value from the line edit: text and selection together, so a typed
  // character is one change, not a text change followed by a caret change.
  const int cursor = edit_->cursorPosition();
  int base = cursor;
  // The controller wants the anchor and the caret, but selectionStart() is the left end whichever
  // way the user dragged. The anchor is the end where the caret is not: dragging from 4 back to 1
  // gives cursor 1, start 1, end 4, so base is 4 and the caret 1.
  if (edit_->hasSelectedText()) {
    const int start = edit_->selectionStart();
    const int end = start + int(edit_->selectedText().size());
    base = cursor == start ? end : start;
  }
  controller_->setValue({edit_->text(), base, cursor});
}

void AppBarSearch::pullFromController() {
  const TextValue &v = controller_->value();
  // The setters below emit the edit's signals at once. Unguarded, setText() would push a caret at
  // the end of the text before the controller's own caret had been applied.
  syncing_ = true;
  // Setting equal text again would still clear the edit's undo history and move the caret, so it
  // is skipped.
  if (edit_->text() != v.text) edit_->setText(v.text);
  // A negative length keeps the direction: base 4 and extent 1 become setSelection(4, -3), which
  // leaves the caret at 1.
  if (v.base == v.extent) edit_->setCursorPosition(v.extent);
  else edit_->setSelection(v.base, v.extent - v.base);
  syncing_ = false;
}

void AppBarSearch::onSearchChange() {
  guarded(lcSearchField, "change", [&] {
    pullFromController();
    updateSuffix();
    if (onChange_) {
      const Callback cb = onChange_;  // the callback may replace itself or end the field
      cb(controller_->text());
    }
  });
}

// The edit is not touched here: emptying the controller reaches it through the listener, as does
// the change callback.
void AppBarSearch::onClearInput() {
  controller_->clear();
  updateSuffix();
}

void AppBarSearch::updateSuffix() { clear_->setVisible(!isTextEmpty()); }

void AppBarSearch::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Only the first show may take the focus; a field hidden and shown again leaves it where it is.
  if (!shownOnce_) {
    shownOnce_ = true;
    if (options_.autoFocus) edit_->setFocus(Qt::OtherFocusReason);
  }
}

// Only watches: the base class answers false, so the edit still handles its focus events itself.
bool AppBarSearch::eventFilter(QObject *watched, QEvent *event) {
  if (watched == edit_ && focus_) {
    if (event->type() == QEvent::FocusIn) focus_->setHasFocus(true);
    else if (event->type() == QEvent::FocusOut) focus_->setHasFocus(false);
  }
  return QWidget::eventFilter(watched, event);
}

void AppBarSearch::changeEvent(QEvent *event) {
  if (event->type() == QEvent::PaletteChange) {
    applyIcon();
    applyTextColors();
  }
  QWidget::changeEvent(event);
}

void AppBarSearch::applyTextColors() {
  // The input's style sheet stops the theme's palette at the input: its text
  // and hint colours are handed on from the field's palette.
  QPalette p = edit_->palette();
  for (const QPalette::ColorRole role : {QPalette::Text, QPalette::PlaceholderText})
    p.setColor(role, palette().color(role));
  // Set on the edit alone, so this does not come back into the field's changeEvent().
  edit_->setPalette(p);
}
