/*
 * Shows the PDF export body as a stack of two views, a loading view and a scrolling list, and
 * keeps it in step with an ExportContentState. The first show queues state_->open() with the page
 * groups that the editor machine holds. From then on the state's signals drive the body: a phase
 * change runs refreshView(), new pages run rebuildPages(), and notices and close requests go to
 * the toast and the router. The tool row and the two dialogs pass the user's choices back to the
 * state, which holds the settings, so the widgets can be refreshed from it at any time.
 */
#include "pages/export_content.h"

#include "base/connect_guarded.h"
#include "dataMachine/machine.h"
#include "editor/editor_machine.h"
#include "pages/pdf_preview_page.h"
#include "pdf_export/export_content_state.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/progress_circle.h"
#include "ui_kit/router.h"
#include "ui_kit/theme.h"
#include "ui_kit/toast.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcExportContent, "pages.pdf", QtWarningMsg)

namespace {
// The order matters: the dialogs get the stored header or number position as a plain number next
// to this list, and the marked number goes back to the state. Moving an entry would change what a
// stored position means.
const QStringList kPositions{QStringLiteral("不显示"), QStringLiteral("左侧"), QStringLiteral("居中"),
                             QStringLiteral("右侧")};

enum class Icon { edit, printer, download };

// The tool row's icons (a pencil, a printer, a download arrow), in dark grey.
QIcon toolIcon(Icon kind) {
  const QColor ink(66, 66, 66);
  // 40 device pixels at a ratio of 2 give a 20 by 20 drawing area, so the coordinates below run
  // from 0 to 20. That matches the 20 by 20 icon size set on the tool buttons.
  QPixmap pm(QSize(40, 40));
  pm.setDevicePixelRatio(2.0);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (kind == Icon::edit) {
    // drawPolygon closes the outline itself, from the fifth point back to the first, so the tip at
    // (5, 15) is listed once.
    const QPointF pencil[] = {{5, 15}, {6, 11.5}, {13.5, 4}, {16, 6.5}, {8.5, 14}};
    p.drawPolygon(pencil, 5);
  } else if (kind == Icon::printer) {
    p.drawRect(QRectF(6, 3.5, 8, 4));
    p.drawRoundedRect(QRectF(3, 7.5, 14, 7), 1.5, 1.5);
    p.drawRect(QRectF(6, 12, 8, 5));
  } else {
    p.drawLine(QPointF(10, 3), QPointF(10, 13));
    p.drawLine(QPointF(6, 9), QPointF(10, 13));
    p.drawLine(QPointF(14, 9), QPointF(10, 13));
    p.drawLine(QPointF(4, 16.5), QPointF(16, 16.5));
  }
  return QIcon(pm);
}

QLabel *label(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(QStringLiteral("color: #212121;"));
  return l;
}
}  // namespace

// The state is a child of the body and goes away with it. Nothing is loaded here: the constructor
// builds both views and connects the signals, and the opening waits for the first showEvent().
ExportContent::ExportContent(const AppContext &context, EditorMachine *editorMachine, QWidget *parent)
    : QWidget(parent), context_(context), editorMachine_(editorMachine),
      state_(new ExportContentState(context.noteMachine, this)) {
  // This white background does not follow the theme. The list inside the scroll area is given the
  // same palette further down.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  // The order of the addWidget calls sets the indexes that refreshView() uses: the loading view is
  // 0 and the scroll area is 1.
  stack_ = new QStackedLayout(this);
  auto *loading = new QWidget(this);
  auto *loadingLayout = new QVBoxLayout(loading);
  loadingLayout->setContentsMargins(0, 200, 0, 0);
  auto *spinner = new ProgressCircle(36, loading);
  spinner->setColor(themeOf(context_.theme).colorScheme.primary);
  auto *loadingText = label(QStringLiteral("文件生成中..."), loading);
  loadingText->setObjectName(QStringLiteral("pdfLoading"));
  loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
  loadingLayout->addWidget(loadingText, 0, Qt::AlignHCenter);
  loadingLayout->addStretch();
  stack_->addWidget(loading);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  auto *list = new QWidget(scroll_);
  list->setAutoFillBackground(true);
  list->setPalette(pal);
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 10);
  column->setSpacing(10);
  toolRow_ = buildToolRow();
  column->addWidget(toolRow_);
  pagesLayout_ = new QVBoxLayout;
  pagesLayout_->setSpacing(10 - 2 * PdfPreviewPage::kShadow);
  column->addLayout(pagesLayout_);
  column->addStretch();
  scroll_->setWidget(list);
  stack_->addWidget(scroll_);

  // The connections are made before state_->open() can run, so the first phase and page changes of
  // the opening reach the body.
  connectGuarded(state_, &ExportContentState::phaseChanged, this, lcExportContent, "phase", [this] { refreshView(); });
  connectGuarded(state_, &ExportContentState::pagesChanged, this, lcExportContent, "pages", [this] { rebuildPages(); });
  // The toast and the router may be null in the context: without a toast the notice is dropped,
  // and without a router a close request does nothing.
  connectGuarded(state_, &ExportContentState::notice, this, lcExportContent, "notice",
                 [this](bool success, const QString &text) {
                   if (!context_.toast) return;
                   if (success) context_.toast->success(text);
                   else context_.toast->error(text);
                 });
  connectGuarded(state_, &ExportContentState::closeRequested, this, lcExportContent, "close", [this] {
    if (context_.router) context_.router->pop();
  });
  // Brings the view in line with the state before any signal has come. It must follow
  // buildToolRow(), because refreshView() uses faceBox_.
  refreshView();
}

ExportContent::~ExportContent() = default;

// Besides building the row it sets faceBox_ and fills toolButtons_, which refreshView() and
// toolTips() read. The buttons are stored in the order they are added, so toolTips() lists them
// left to right.
QWidget *ExportContent::buildToolRow() {
  auto *row = new QWidget(this);
  row->setObjectName(QStringLiteral("pdfToolRow"));
  row->setFixedHeight(40);
  row->setAutoFillBackground(true);
  auto *shadow = new QGraphicsDropShadowEffect(row);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 1);
  shadow->setColor(QColor(0, 0, 0, 40));
  row->setGraphicsEffect(shadow);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(10, 0, 10, 0);
  h->setSpacing(8);
  h->addStretch();
  h->addWidget(label(QStringLiteral("字体:"), row));
  faceBox_ = new QComboBox(row);
  faceBox_->addItems({QStringLiteral("微软雅黑"), QStringLiteral("仿宋")});
  faceBox_->setToolTip(QStringLiteral("字体"));
  // activated comes from the user's choice and not from setCurrentIndex(), so refreshView() can
  // set the box without calling setFace() again. Index 1 means "simfang" here and in
  // refreshView(); the two must agree.
  connectGuarded(faceBox_, &QComboBox::activated, this, lcExportContent, "face", [this](int index) {
    state_->setFace(index == 1 ? QStringLiteral("simfang") : QStringLiteral("msyh"));
  });
  h->addWidget(faceBox_);
  h->addSpacing(12);
  h->addWidget(label(QStringLiteral("字号: 请在[设置]页面调整字体大小"), row));
  h->addSpacing(12);
  // The helper captures by reference because it is used only inside this function. The click
  // handler outlives the function, so it holds its own copy of act.
  auto addButton = [&](const QString &caption, Icon icon, const QString &tip, std::function<void()> act) {
    if (!caption.isEmpty()) h->addWidget(label(caption, row));
    auto *b = new QToolButton(row);
    b->setIcon(toolIcon(icon));
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    connectGuarded(b, &QToolButton::clicked, this, lcExportContent, "tool", [act] { act(); });
    toolButtons_ << b;
    h->addWidget(b);
  };
  addButton(QStringLiteral("页眉:"), Icon::edit, QStringLiteral("点击编辑"), [this] { showPageHeaderDialog(); });
  addButton(QStringLiteral("页码:"), Icon::edit, QStringLiteral("点击编辑"), [this] { showPageFooterDialog(); });
  // An empty caption adds the button without a label before it.
  addButton({}, Icon::printer, QStringLiteral("打印"), [this] { state_->printFile(); });
  addButton({}, Icon::download, QStringLiteral("导出为PDF"), [this] { state_->saveFile(); });
  h->addStretch();
  return row;
}

QStringList ExportContent::toolTips() const {
  QStringList out{faceBox_->toolTip()};
  for (QToolButton *b : toolButtons_) out << b->toolTip();
  return out;
}

QString ExportContent::shownState() const {
  return state_->phase() == ExportContentState::Phase::shown ? QStringLiteral("shown") : QStringLiteral("loading");
}

// A widget can be shown many times, for example after being hidden. opened_ is set before the call
// is queued, so a second show event cannot queue another opening. The timer is bound to this body,
// so the call is dropped if the body is destroyed first.
void ExportContent::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (opened_) return;
  opened_ = true;
  // After the first frame.
  QTimer::singleShot(0, this, [this] {
    guarded(lcExportContent, "open", [&] {
      QList<QList<DocumentNodePtr>> groups;
      QString title;
      // Without an editor machine the state is still opened, with no groups and an empty title.
      if (editorMachine_) {
        groups = editorMachine_->exported().pdfExport;
        title = editorMachine_->exported().pdfExportTitle;
      }
      state_->open(groups, title);
    });
  });
}

// Any phase other than shown gives the loading view. The buttons follow isBusy() and not the
// phase, so they can be off while the pages stay visible.
void ExportContent::refreshView() {
  const bool shown = state_->phase() == ExportContentState::Phase::shown;
  stack_->setCurrentIndex(shown ? 1 : 0);
  for (QToolButton *b : toolButtons_) b->setEnabled(!state_->isBusy());
  faceBox_->setCurrentIndex(state_->face() == QLatin1String("simfang") ? 1 : 0);
}

// The old pages are deleted at once, which also takes them out of the layout, and the list of raw
// pointers is cleared before it is filled again. Each new page gets its index into columns():
// three entries make pages 0, 1 and 2. An old page must not stay, since its index may no longer
// fit.
void ExportContent::rebuildPages() {
  for (PdfPreviewPage *p : pages_) delete p;
  pages_.clear();
  for (int g = 0; g < state_->columns().size(); ++g) {
    auto *page = new PdfPreviewPage(state_, g, scroll_->widget());
    pagesLayout_->addWidget(page, 0, Qt::AlignHCenter);
    pages_ << page;
  }
  refreshView();
}

void ExportContent::showPageHeaderDialog() {
  if (!context_.dialogs) return;
  auto *content = new QWidget;
  auto *v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(label(QStringLiteral("页眉内容:"), content));
  auto *field = new QLineEdit(content);
  field->setPlaceholderText(QStringLiteral("请输入页眉内容"));
  field->setText(state_->title());
  v->addWidget(field);
  // The callback may run when the field is gone, so the text lives in a shared string that follows
  // the edits. It starts as the field's text because textChanged does not fire for what was set
  // before the connection: an untouched title is applied unchanged.
  auto text = std::make_shared<QString>(field->text());
  QObject::connect(field, &QLineEdit::textChanged, content, [text](const QString &t) { *text = t; });
  context_.dialogs->choose(
      QStringLiteral("编辑页眉"), kPositions, state_->settings().headerPosition, this,
      [this, text](std::optional<int> marked) {
        // No value in marked means the dialog gave no choice; the header then stays as it was.
        if (marked) state_->applyHeader(*marked, *text);
      },
      {.confirmCaption = QStringLiteral("确认"), .content = content});
}

void ExportContent::showPageFooterDialog() {
  if (!context_.dialogs) return;
  const PdfPageSettings &s = state_->settings();
  auto *content = new QWidget;
  auto *v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  auto *startRow = new QHBoxLayout;
  startRow->addWidget(label(QStringLiteral("从第 "), content));
  auto *field = new QLineEdit(content);
  field->setPlaceholderText(QStringLiteral("1"));
  // Up to six digits and no sign can be typed, so the number is at most 999999 and fits an int.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), field));
  // A stored start of 0 is shown as 1. Confirming without an edit then applies 1, which turns a
  // start of 0 into numbering from page 1.
  field->setText(QString::number(s.startPage > 0 ? s.startPage : 1));
  field->setMaximumWidth(60);
  startRow->addWidget(field);
  startRow->addWidget(label(QStringLiteral(" 页开始"), content));
  startRow->addStretch();
  v->addLayout(startRow);
  auto *styleRow = new QHBoxLayout;
  styleRow->addWidget(label(QStringLiteral("页面样式："), content));
  auto *styles = new QComboBox(content);
  styles->addItems(pdf_pages::kNumberStyles);
  // indexOf() gives -1 for a style that is not in the list; qMax turns that into 0, so the first
  // style is shown.
  styles->setCurrentIndex(int(qMax<qsizetype>(0, pdf_pages::kNumberStyles.indexOf(s.numberStyle))));
  styleRow->addWidget(styles);
  styleRow->addStretch();
  v->addLayout(styleRow);
  // The style is kept at once, also when the dialog is then closed.
  connectGuarded(styles, &QComboBox::activated, state_, lcExportContent, "number style",
                 [this, styles](int i) { state_->setNumberStyle(styles->itemText(i)); });
  auto text = std::make_shared<QString>(field->text());
  QObject::connect(field, &QLineEdit::textChanged, content, [text](const QString &t) { *text = t; });
  context_.dialogs->choose(
      QStringLiteral("编辑页码"), kPositions, s.numberPosition, this,
      [this, text](std::optional<int> marked) {
        // An empty field reads as 0: no numbers.
        if (marked) state_->applyNumbers(*marked, text->toInt());
      },
      {.confirmCaption = QStringLiteral("确认"), .content = content});
}
