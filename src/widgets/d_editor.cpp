/*
 * Shows either a loading view or the open note's title, and draws the spinner used in the former.
 * DEditor::refresh() is the single place that picks the view: it reads the note store, the page
 * controller and the theme afresh, and each of their change signals leads to it. The spinner runs
 * on its own timer, which lives only while the widget is shown.
 */
#include "widgets/d_editor.h"

#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "ui_kit/theme.h"

#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

ProgressCircle::ProgressCircle(int size, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("progressCircle"));
  setFixedSize(size, size);
}

void ProgressCircle::setColor(const QColor &color) {
  color_ = color;
  update();
}

void ProgressCircle::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The check keeps a second show event from starting another timer whose id would be lost.
  if (!timer_) timer_ = startTimer(33);
}

void ProgressCircle::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (timer_) killTimer(timer_);
  // 0 means no timer, so the next show event starts one again.
  timer_ = 0;
}

void ProgressCircle::timerEvent(QTimerEvent *) {
  // 12 degrees every 33 ms make a full turn in 30 steps, about one second.
  angle_ = (angle_ + 12) % 360;
  update();
}

void ProgressCircle::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A circle of 36 gets a stroke of 2.4; below a width of 30 the minimum of 2 applies.
  const double stroke = std::max(2.0, width() / 15.0);
  p.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
  // Half the stroke lies outside the arc's path, so the inset keeps it from being cut off at the
  // widget's edge.
  const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
  // Qt counts in sixteenths of a degree, counter-clockwise; the negated start makes the arc turn
  // clockwise, with a quarter left open.
  p.drawArc(r, -angle_ * 16, 270 * 16);
}

DEditor::DEditor(const AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("dEditor"));
  stack_ = new QStackedLayout(this);

  loading_ = new QWidget(this);
  loading_->setObjectName(QStringLiteral("loadingView"));
  auto *outer = new QVBoxLayout(loading_);
  auto *box = new QWidget(loading_);
  box->setFixedSize(300, 100);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  spinner_ = new ProgressCircle(36, box);
  col->addWidget(spinner_, 0, Qt::AlignHCenter);
  col->addSpacing(20);
  loadingText_ = new QLabel(box);
  loadingText_->setObjectName(QStringLiteral("loadingText"));
  loadingText_->setAlignment(Qt::AlignCenter);
  loadingText_->setWordWrap(true);
  col->addWidget(loadingText_);
  outer->addWidget(box, 0, Qt::AlignCenter);
  stack_->addWidget(loading_);

  page_ = new QWidget(this);
  page_->setObjectName(QStringLiteral("notePagePlaceholder"));
  auto *pageCol = new QVBoxLayout(page_);
  pageTitle_ = new QLabel(page_);
  pageTitle_->setObjectName(QStringLiteral("openNoteTitle"));
  pageTitle_->setAlignment(Qt::AlignCenter);
  // A title that contains markup is shown as typed.
  pageTitle_->setTextFormat(Qt::PlainText);
  pageCol->addWidget(pageTitle_, 0, Qt::AlignCenter);
  stack_->addWidget(page_);

  // Each part of the context may be null; refresh() copes with the same gaps.
  if (context_.noteMachine) connect(context_.noteMachine, &NoteMachine::changed, this, &DEditor::refresh);
  if (context_.editorMachine) connect(context_.editorMachine, &EditorMachine::changed, this, &DEditor::refresh);
  if (context_.theme) connect(context_.theme, &ThemeHolder::changed, this, &DEditor::refresh);
  refresh();
}

bool DEditor::isLoadingView() const { return stack_->currentWidget() == loading_; }

QString DEditor::shownText() const { return isLoadingView() ? loadingText_->text() : pageTitle_->text(); }

void DEditor::refresh() {
  NoteMachine *store = context_.noteMachine;
  EditorMachine *em = context_.editorMachine;
  // Without a theme holder the default theme supplies the colours and the font.
  const apptheme::AppTheme t = context_.theme ? context_.theme->current() : apptheme::AppTheme{};
  spinner_->setColor(t.colorScheme.primary);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, t.colorScheme.onSurface);
  loadingText_->setPalette(pal);
  pageTitle_->setPalette(pal);
  pageTitle_->setFont(t.textTheme.titleSmall.font());
  const bool busy = em && em->isBusy();
  const EntityPtr open = store ? store->currentEntity : nullptr;
  // An open note also implies a store, so store is used below without a check.
  if (!busy && open && open->isContentLoaded()) {
    // Cleared only when there is a text: a change signal from the store would lead straight back
    // into refresh().
    if (store->errorTxt.size()) store->setErrorTxt();
    // The page is built from the open note when none is loaded yet.
    if (em && em->note() != open) em->reInit(open);
    const QString title = open->title.isEmpty() ? QStringLiteral("未命名") : open->title;
    pageTitle_->setText(title);
    stack_->setCurrentWidget(page_);
    return;
  }
  const QString error = store ? store->errorTxt : QString();
  // The store's error takes the place of the loading text, even while the controller is busy.
  loadingText_->setText(error.isEmpty() ? QStringLiteral("  加载中...") : error);
  stack_->setCurrentWidget(loading_);
}
