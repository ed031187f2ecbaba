/*
 * Turns each request into a DialogLayer, a child widget that covers the host, and fills its card
 * with content and buttons before opening it. Buttons, keys, backdrop clicks and the end of the
 * context object all lead to DialogLayer::finish(), which lets the first answer through and
 * ignores later ones. The option, password and colour answers travel in a shared_ptr that the
 * signal handlers write and the layer's callback reads, so the value must be stored before
 * finish() runs. With no host, a request is answered at once with false or none.
 */
#include "ui_kit/dialog_service.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "ui_kit/color_dialog.h"
#include "ui_kit/circle_color_dialog.h"
#include "ui_kit/secret_dialog.h"
#include "ui_kit/theme.h"
#include "ui_kit/wrapped_label.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDialogs, "ui.dialogs", QtWarningMsg)

namespace {

// A full-window layer: paints the backdrop, centres its card, closes once.
class DialogLayer : public QWidget {
public:
  DialogLayer(QWidget *host, const QString &title, std::function<void(bool)> finish)
      : QWidget(host), finish_(std::move(finish)) {
    setObjectName(QStringLiteral("dialogLayer"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Lets the layer itself hold the focus when no focus target was set, so that Escape still
    // reaches keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("dialogCard"));
    card_->setAutoFillBackground(true);
    card_->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(card_);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    auto *titleLabel = new QLabel(title, card_);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = titleLabel->font();
    f.setBold(true);
    // pixelSize() is -1 for a font sized in points, and then 18 is used; a 14 px font becomes 16.
    f.setPixelSize(f.pixelSize() > 0 ? f.pixelSize() + 2 : 18);
    titleLabel->setFont(f);
    layout->addWidget(titleLabel);
    titleLabel->setVisible(!title.isEmpty());
    title_ = titleLabel;
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    layout->addLayout(body_);
    // No layout manages the layer, so it watches the host's resizes to keep covering it.
    host->installEventFilter(this);
    setGeometry(host->rect());
  }

  QVBoxLayout *body() const { return body_; }
  QWidget *card() const { return card_; }

  void addButtons(bool withOk, bool withCancel = true) {
    auto *row = new QHBoxLayout;
    row->addStretch();
    if (withCancel) addCancel(row);
    if (withOk) {
      auto *ok = new QPushButton(QStringLiteral("确定"), card_);
      ok->setObjectName(QStringLiteral("okButton"));
      ok->setAutoDefault(true);
      row->addWidget(ok);
      connectGuarded(ok, &QPushButton::clicked, this, [this] { finish(true); });
    }
    // The row goes into the card's outer layout, not into body(), so the buttons stand below the
    // content whenever that is added.
    static_cast<QVBoxLayout *>(card_->layout())->addLayout(row);
  }

  void addCancel(QHBoxLayout *row) {
    auto *cancel = new QPushButton(QStringLiteral("取消"), card_);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(true);  // Enter on a focused button presses that button
    row->addWidget(cancel);
    connectGuarded(cancel, &QPushButton::clicked, this, [this] { finish(false); });
  }

  void open() {
    // Call open() once the content is in: placeCard() measures it here, before the layer is first
    // shown. raise() also moves the layer to the end of the host's children, the order topLayer()
    // relies on.
    placeCard();
    show();
    raise();
    if (!focusTarget_) focusTarget_ = this;
    focusTarget_->setFocus(Qt::OtherFocusReason);
  }

  // Takes effect in open(), so it has to be set before; without a target the layer takes the focus
  // itself.
  void setFocusTarget(QWidget *w) { focusTarget_ = w; }

  // The layer closes without an answer when context is destroyed first.
  void tieTo(const QObject *context) {
    if (!context) return;
    connectGuarded(context, &QObject::destroyed, this, [this] {
      // Emptying the callback first makes finish() close the layer silently. If the layer has
      // already answered, finish() returns at its first check.
      finish_ = nullptr;
      finish(false);
    });
  }

  // A widget pinned to the card's top-right corner (the close mark).
  void setCorner(QWidget *w) {
    // The widget stays outside the card's layout and takes no room there; placeCard() puts it back
    // in the corner each time it sizes the card.
    corner_ = w;
    w->raise();
  }
  // The card draws nothing of its own: its only content paints itself.
  void setBare() {
    card_->layout()->setContentsMargins(0, 0, 0, 0);
    card_->setAutoFillBackground(false);
    card_->setAttribute(Qt::WA_TranslucentBackground);
    // The selector names the card by its object name, so the rule does not spread to the widgets
    // inside it.
    card_->setStyleSheet(QStringLiteral("#dialogCard { background: transparent; }"));
    title_->hide();
  }

  // Answers once and closes the layer.
  void finish(bool accepted) {
    // The layer outlives its answer until the deferred deletion, so a second click or key can
    // still arrive; done_ turns it away.
    if (done_) return;
    done_ = true;
    // The callback is moved out and called last. By then the layer is hidden and marked done, so a
    // callback that opens another dialog or asks isOpenOver() does not find this one still open.
    auto fn = std::move(finish_);
    hide();
    // finish() runs inside handlers of the layer and signals of its children, so the deletion has
    // to wait until they have returned.
    deleteLater();
    if (fn) guarded(lcDialogs, "dialog answer", [&] { fn(accepted); });
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == parent() && event->type() == QEvent::Resize) {
      // The host already has its new size when the event is delivered. The event is then passed
      // on, so the host handles it as usual.
      setGeometry(parentWidget()->rect());
      placeCard();
    }
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 0x66));
  }
  void mousePressEvent(QMouseEvent *e) override {
    // A press on the card that no child takes climbs to this layer as well, hence the test against
    // the card's geometry: a click on the title or in a gap must not cancel.
    if (!card_->geometry().contains(e->position().toPoint())) finish(false);
  }
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() == Qt::Key_Escape) {
      finish(false);
    } else if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && acceptsEnter_) {
      finish(true);
    } else {
      e->accept();  // keys stay inside the dialog
    }
  }

public:
  // The password and colour layers clear this. Their answer comes from the card's own signal, and
  // an Enter handled by the layer would close them while the shared answer is still empty, which
  // reads as cancelled.
  bool acceptsEnter_ = true;

private:
  // The card at its preferred width, at least 360, and the height that width
  // needs, both within the window less a margin; a message's text scrolls
  // when the height does not fit. Only content that cannot shrink (a bare
  // card's fixed picture) goes past the margin.
  void placeCard() {
    constexpr int kMargin = 16, kMinWidth = 360;
    QLayout *layout = card_->layout();
    // Brings the layout up to date with content just added or hidden, so that the sizes asked for
    // below are current.
    layout->activate();
    const QRect room = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const QSize least = layout->minimumSize();
    // In a window 800 wide the room is 768: a hint of 200 gives 360, a hint of 900 gives 768. In
    // one 300 wide both bounds become 268. The min and the max(0, ...) keep the lower bound from
    // passing the upper one, which std::clamp requires, even when the window is narrower than its
    // margins. The layout's own minimum is applied last and wins.
    const int w = std::max(std::clamp(layout->sizeHint().width(), std::min(kMinWidth, room.width()), std::max(0, room.width())),
                           least.width());
    // The width has to be settled first, because wrapped text needs more height the narrower it
    // gets.
    const int wanted = layout->hasHeightForWidth() ? layout->heightForWidth(w) : layout->sizeHint().height();
    const int h = std::max(std::min(wanted, room.height()), least.height());
    // A card larger than the window is held at 0 rather than centred, so its top-left corner stays
    // in view.
    card_->setGeometry(std::max(0, (width() - w) / 2), std::max(0, (height() - h) / 2), w, h);
    if (corner_) corner_->move(card_->width() - corner_->width() - 8, 8);
  }

  // Emptied by the first finish() and by the destruction of the tied context.
  std::function<void(bool)> finish_;
  QWidget *card_ = nullptr;
  QVBoxLayout *body_ = nullptr;
  QWidget *focusTarget_ = nullptr;
  QWidget *corner_ = nullptr;
  QLabel *title_ = nullptr;
  bool done_ = false;
};

// The card takes the theme's palette, so that its texts, options and fields
// read on its background in both themes whatever the host's palette is.
void themeCard(QWidget *card, const ThemeHolder *theme) {
  if (theme) card->setPalette(apptheme::toPalette(theme->current()));
}

// A message's text: wrapped anywhere a line must break, scrolled when the
// window is too low for all of it.
class ScrollingText : public QScrollArea {
public:
  ScrollingText(const QString &text, QWidget *parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("dialogTextArea"));
    auto *label = new WrappedLabel(text);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setAutoFillBackground(false);
    setWidget(label);
    // The label follows the viewport's width, which makes it wrap again when the card narrows;
    // height beyond the viewport is scrolled.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // Passes the label's height for a width on to the card's layout, where placeCard() asks for it;
  // otherwise the card would be sized from the plain size hint.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return widget()->heightForWidth(width); }
  QSize sizeHint() const override { return widget()->sizeHint(); }
  // Three lines at least, the rest scrolled.
  QSize minimumSizeHint() const override {
    // This is the least height placeCard() respects: with a line spacing of 20 the text area keeps
    // 60 even in a very low window.
    return {widget()->minimumSizeHint().width(), QFontMetrics(widget()->font()).lineSpacing() * 3};
  }
};
}  // namespace

DialogOverlay::DialogOverlay(QWidget *host) : QObject(host), host_(host) {}

// The theme is read while a dialog is being built, so a change reaches the dialogs opened
// afterwards and leaves open ones as they are.
void DialogOverlay::setTheme(ThemeHolder *theme) { theme_ = theme; }

QWidget *DialogOverlay::topLayer() const {
  if (!host_) return nullptr;
  QWidget *top = nullptr;
  // Children are listed from bottom to top, and raise() moves a layer to the end, so the last
  // visible match is the topmost. Hidden layers have answered and wait for their deletion.
  for (QObject *o : host_->children()) {
    auto *w = qobject_cast<QWidget *>(o);
    if (w && w->objectName() == QLatin1String("dialogLayer") && w->isVisible()) top = w;
  }
  return top;
}

bool DialogOverlay::isOpenOver(const QWidget *w) {
  if (!w) return false;
  // Searches the whole window at any depth, so it also finds layers whose host is a widget inside
  // the window and those opened by another overlay.
  const QList<QWidget *> layers = w->window()->findChildren<QWidget *>(QStringLiteral("dialogLayer"));
  return std::any_of(layers.begin(), layers.end(), [](const QWidget *l) { return l->isVisible(); });
}

void DialogOverlay::confirm(const QString &title, const QString &text, const QObject *context, ConfirmDone done) {
  message(title, text, context, std::move(done), true);
}

void DialogOverlay::notice(const QString &title, const QString &text, const QObject *context, ConfirmDone done) {
  message(title, text, context, std::move(done), false);
}

void DialogOverlay::message(const QString &title, const QString &text, const QObject *context, ConfirmDone done,
                            bool withCancel) {
  if (!host_) {
    // Without a host the answer comes from within the call, before it returns; callers have to be
    // ready for that.
    if (done) done(false);
    return;
  }
  auto *layer = new DialogLayer(host_, title, [done](bool ok) {
    if (done) done(ok);
  });
  themeCard(layer->card(), theme_);
  layer->tieTo(context);
  layer->body()->addWidget(new ScrollingText(text, layer->card()));
  layer->addButtons(true, withCancel);
  layer->open();
}

void DialogOverlay::input(const QString &title, const QString &hint, const QString &initial, const QObject *context,
                          InputDone done, const InputOptions &extra) {
  if (!host_) {
    if (done) done(std::nullopt);
    return;
  }
  // Made before the layer because the layer's callback reads it; the card owns it once the parent
  // is set. finish() runs the callback ahead of the deferred deletion, so the field still exists
  // when its text is taken.
  auto *edit = new QLineEdit;
  edit->setObjectName(QStringLiteral("dialogInput"));
  edit->setPlaceholderText(hint);
  // Set before the text, so an initial text that is too long is cut as well: a limit of 5 turns
  // "abcdefg" into "abcde".
  if (extra.maxLength > 0) edit->setMaxLength(extra.maxLength);
  edit->setText(initial);
  auto *layer = new DialogLayer(host_, title, [done, edit](bool ok) {
    if (done) done(ok ? std::optional<QString>(edit->text()) : std::nullopt);
  });
  themeCard(layer->card(), theme_);
  layer->tieTo(context);
  edit->setParent(layer->card());
  layer->body()->addWidget(edit);
  // Enter in the field accepts; Escape reaches the layer.
  connectGuarded(edit, &QLineEdit::returnPressed, layer, [layer] { layer->finish(true); });
  layer->addButtons(true);
  layer->setFocusTarget(edit);
  layer->open();
  // With the initial text selected, typing replaces it.
  edit->selectAll();
}

void DialogOverlay::choose(const QString &title, const QStringList &options, int current, const QObject *context,
                           ChoiceDone done, const ChooseOptions &extra) {
  if (!host_) {
    // Ownership of the content passes to this call even when no dialog can be shown.
    delete extra.content;
    if (done) done(std::nullopt);
    return;
  }
  // An index outside the list counts as nothing marked: with three options both 3 and -7 become
  // -1, and confirming then answers none. The value is shared because the option buttons change it
  // and the layer's callback reads it.
  auto marked = std::make_shared<int>(current >= 0 && current < options.size() ? current : -1);
  auto *layer = new DialogLayer(host_, title, [done, marked](bool ok) {
    if (done) done(ok && *marked >= 0 ? std::optional<int>(*marked) : std::nullopt);
  });
  themeCard(layer->card(), theme_);
  layer->tieTo(context);
  // The close mark in the card's top-right corner answers none.
  auto *close = new QToolButton(layer->card());
  close->setObjectName(QStringLiteral("closeButton"));
  close->setText(QStringLiteral("✕"));
  close->setAutoRaise(true);
  close->setToolTip(QStringLiteral("关闭"));
  close->setFixedSize(28, 28);
  connectGuarded(close, &QToolButton::clicked, layer, [layer] { layer->finish(false); });
  layer->setCorner(close);

  // Adds a button if given one, then rewrites the captions of those known so far; with B marked,
  // A, B, C read "○ A", "● B", "○ C". Every option's handler keeps its own copy of this lambda,
  // but the copies share one button list, so the first option can also unmark those added after
  // it.
  auto showMarks = [buttons = std::make_shared<QList<QPushButton *>>(), options, marked](QPushButton *add) mutable {
    if (add) buttons->append(add);
    for (int i = 0; i < buttons->size(); ++i)
      (*buttons)[i]->setText((i == *marked ? QStringLiteral("● ") : QStringLiteral("○ ")) + options[i]);
  };
  for (int i = 0; i < options.size(); ++i) {
    auto *option = new QPushButton(layer->card());
    option->setObjectName(QStringLiteral("dialogOption"));
    option->setFlat(true);
    // Enter on a focused option is thereby left to the layer, which accepts the dialog with the
    // current mark.
    option->setAutoDefault(false);
    // A style sheet draws the text black unless it names the colour: the card's text colour.
    option->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 4px; color: %1;")
                              .arg(layer->card()->palette().color(QPalette::WindowText).name(QColor::HexArgb)));
    layer->body()->addWidget(option);
    showMarks(option);
    // A click moves the mark and redraws the captions before onMark hears of it; the dialog stays
    // open.
    connectGuarded(option, &QPushButton::clicked, layer, [marked, i, showMarks, onMark = extra.onMark]() mutable {
      *marked = i;
      showMarks(nullptr);
      if (onMark) onMark(i);
    });
  }
  if (extra.content) {
    extra.content->setParent(layer->card());
    layer->body()->addWidget(extra.content);
  }
  auto *row = new QHBoxLayout;
  row->addStretch();
  auto *ok = new QPushButton(extra.confirmCaption, layer->card());
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setAutoDefault(true);
  row->addWidget(ok);
  connectGuarded(ok, &QPushButton::clicked, layer, [layer] { layer->finish(true); });
  static_cast<QVBoxLayout *>(layer->card()->layout())->addLayout(row);
  layer->setFocusTarget(ok);
  layer->open();
}

void DialogOverlay::secret(const QObject *context, InputDone done) {
  if (!host_) {
    if (done) done(std::nullopt);
    return;
  }
  SecretDialog::Colors colors{QColor(0xFF, 0xFF, 0xFF), QColor(0, 0, 0), QColor(0x44, 0x8A, 0xFF)};
  if (theme_) {
    const apptheme::ColorScheme &c = theme_->current().colorScheme;
    colors = {c.onSecondary, c.surface, c.primary};
  }
  auto answer = std::make_shared<std::optional<QString>>();
  // The flag is ignored, since the shared answer says it all: a typed text was stored before
  // finish(), while Escape or a backdrop click leaves it empty and so answers none.
  auto *layer = new DialogLayer(host_, QString(), [done, answer](bool) {
    std::optional<QString> text = std::move(*answer);
    // The holder is emptied before done runs, because the signal handler keeps it alive until the
    // layer is deleted.
    answer->reset();
    if (done) done(std::move(text));
  });
  layer->tieTo(context);
  layer->acceptsEnter_ = false;
  layer->setBare();
  auto *card = new SecretDialog(colors, layer->card());
  layer->body()->addWidget(card);
  connectGuarded(card, &SecretDialog::answered, layer, [layer, answer](std::optional<QString> text) {
    *answer = std::move(text);
    layer->finish(answer->has_value());
  });
  layer->setFocusTarget(card->field());
  layer->open();
}

namespace {

// The colour dialogs' layer: the card `make` builds, in the theme's colours.
void openColorCard(QWidget *host, ThemeHolder *theme, const QObject *context, DialogService::ColorDone done,
                   const std::function<ColorDialog *(const ColorDialog::Colors &)> &make) {
  if (!host) {
    if (done) done(std::nullopt);
    return;
  }
  ColorDialog::Colors colors{QColor(0xFF, 0xFF, 0xFF), QColor(0x44, 0x8A, 0xFF)};
  if (theme) {
    const apptheme::ColorScheme &c = theme->current().colorScheme;
    colors = {c.onSecondary, c.primary};
  }
  auto answer = std::make_shared<std::optional<QColor>>();
  auto *layer = new DialogLayer(host, QString(), [done, answer](bool) {
    if (done) done(*answer);
  });
  layer->tieTo(context);
  layer->acceptsEnter_ = false;
  layer->setBare();
  // Building the card is the one step in which the two colour dialogs differ; the layer's card
  // then takes ownership of it.
  ColorDialog *card = make(colors);
  card->setParent(layer->card());
  layer->body()->addWidget(card);
  // The colour is stored first, since finish() calls the layer's callback, which reads it, before
  // returning.
  connectGuarded(card, &ColorDialog::answered, layer, [layer, answer](std::optional<QColor> c) {
    *answer = c;
    layer->finish(c.has_value());
  });
  // No focus target is set, so the layer takes the focus and Escape works from the start.
  layer->open();
}

}  // namespace

void DialogOverlay::color(std::optional<QColor> start, const QObject *context, ColorDone done) {
  openColorCard(host_, theme_, context, std::move(done),
                [start](const ColorDialog::Colors &colors) { return new ColorDialog(start, colors); });
}

void DialogOverlay::specificColor(QColor themeColor, const QObject *context, ColorDone done) {
  openColorCard(host_, theme_, context, std::move(done),
                [themeColor](const ColorDialog::Colors &colors) { return new ColorDialogSpecific(themeColor, colors); });
}

