/*
 * Draws a fixed header and, below it, either a list of headings or a line saying there are none.
 * refresh() hands the controller's list to the model and shows the list view only when there are
 * rows; that visibility then decides whether paintEvent() draws the empty text. Colours and fonts
 * sit in one Look, which the row delegate reads by reference, so changing them needs only a
 * repaint. Taps reach the widget through an event filter on the list's viewport, which matches
 * press and release before selecting a heading.
 */
#include "note_page/outline_view_note.h"

#include "base/guarded.h"
#include "editor/editor_machine.h"
#include "editor/outline.h"
#include "editor/outline_model.h"
#include "ui_kit/shipped_picture.h"

#include <QEvent>
#include <QListView>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

Q_LOGGING_CATEGORY(lcOutline, "note_page.outline", QtWarningMsg)

// Outside any namespace: the resource initialiser is a global function.
static void initOutlineResources() {
  // The local static makes the registration run once, however often a picture is asked for.
  static const bool done = [] {
    Q_INIT_RESOURCE(page_resources);
    return true;
  }();
  Q_UNUSED(done);
}

// Names of their own: the library is built in unity batches.
namespace outline_view {
// The box: padded 4 on the left, 16 at the top and bottom.
constexpr int kBoxLeft = 4, kBoxTop = 16, kBoxBottom = 16;
// The header: 30 high, padded 6 on the left and 2 at the bottom; the picture
// at 22 in a 30 × 24 box.
constexpr int kHeaderHeight = 30, kHeaderLeft = 6, kHeaderBottom = 2;
constexpr int kIconBoxWidth = 30, kIconBoxHeight = 24, kOutlineIcon = 22;
constexpr int kHeaderGap = 2;
// 16 + 30 + 2 = 48, the top of the first row and of the empty text's row.
constexpr int kListTop = kBoxTop + kHeaderHeight + kHeaderGap;
// A row's text is padded 2 at the top and bottom; the empty row 8 left, 6 right.
constexpr int kRowPadY = 2, kEmptyLeft = 8, kEmptyRight = 6;
const QString kOutlineTitle = QStringLiteral("大纲");
const QString kNoHeadingsText = QStringLiteral("没有找到标题");

QFont outlineFont(QFont f, int px) {
  f.setPixelSize(std::max(1, px));
  f.setWeight(QFont::Normal);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
  return f;
}

QPixmap outlinePicture(const QColor &color, qreal dpr) {
  initOutlineResources();
  // Drawn in device pixels to stay sharp: at a ratio of 1.5 the image is 33 pixels wide, and the
  // ratio set at the end brings it back to 22 logical.
  const int px = std::max(1, int(std::lround(kOutlineIcon * dpr)));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(image.rect(), shippedPicture(QStringLiteral(":/assets/images/outline.png")));
    // SourceIn keeps the picture's alpha and replaces its colour, so one picture serves for any
    // colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  QPixmap pm = QPixmap::fromImage(image);
  pm.setDevicePixelRatio(dpr);
  return pm;
}
}  // namespace outline_view
using namespace outline_view;

// What the rows are drawn with: the colours and one font per level.
struct OutlineViewNote::Look {
  Colors colors;
  QFont fonts[6];

  void setBase(const QFont &base) {
    for (int level = 1; level <= 6; ++level) fonts[level - 1] = outlineFont(base, OutlineModel::fontSizeOf(level));
  }
  // The clamp keeps the index inside the array: level 0, which a missing role value gives, takes
  // the first font.
  const QFont &font(int level) const { return fonts[std::clamp(level, 1, 6) - 1]; }
  // The text area of a row whose box starts at `box`.
  static QRect textRect(QRect box, int level) {
    const int indent = OutlineModel::indentOf(level);
    // With an indent of 24 the text gets 207 − 24 = 183 by 26 − 4 = 22; a deep indent narrows the
    // text, it never widens the row.
    return QRect(box.left() + indent, box.top() + kRowPadY, std::max(0, kRowWidth - indent), kRowHeight - 2 * kRowPadY);
  }
  QString elided(const QString &text, int level) const {
    // Only the width matters here, so an empty box will do; paint() and shownText() both cut
    // through this method and so agree.
    return QFontMetrics(font(level)).elidedText(text, Qt::ElideRight, textRect({}, level).width());
  }
};

namespace outline_view {
// Holds a reference to the Look, not a copy, so the Look must outlive the delegate.
class RowDelegate : public QStyledItemDelegate {
public:
  using Look = OutlineViewNote::Look;
  RowDelegate(const Look &look, QObject *parent) : QStyledItemDelegate(parent), look_(look) {}

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const int level = index.data(OutlineModel::LevelRole).toInt();
    const bool deep = index.data(OutlineModel::OnSurfaceRole).toBool();
    p->save();
    p->setFont(look_.font(level));
    p->setPen(deep ? look_.colors.onSurface : look_.colors.surface);
    // Only the top left corner of the option's rectangle is used: a wider list does not give the
    // text more room.
    p->drawText(Look::textRect(option.rect, level), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                look_.elided(index.data(Qt::DisplayRole).toString(), level));
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return {OutlineViewNote::kRowWidth, OutlineViewNote::kRowHeight};
  }

private:
  const Look &look_;
};
}  // namespace outline_view

OutlineViewNote::OutlineViewNote(EditorMachine *editor, QWidget *parent)
    : QWidget(parent), em_(editor), look_(std::make_unique<Look>()) {
  setObjectName(QStringLiteral("outlineViewNote"));
  setAutoFillBackground(true);
  look_->setBase(font());
  model_ = new OutlineModel(this);
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("outline"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A tap leaves the focus where it is (the find field, the text).
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setItemDelegate(new RowDelegate(*look_, list_));
  list_->setModel(model_);
  list_->viewport()->installEventFilter(this);
  // A child that was never hidden counts as visible to its parent, even before the parent is
  // shown. Hiding it makes the start match an empty model, so refresh() sees a change when there
  // are rows.
  list_->hide();
  refresh();
}

// Members are destroyed before the QWidget base deletes its children, so leaving the list to the
// base would let it outlive the Look.
OutlineViewNote::~OutlineViewNote() {
  // The delegate reads look_: the list goes first.
  delete list_;
  list_ = nullptr;
}

void OutlineViewNote::refresh() {
  if (!em_) return;
  model_->setEntries(em_->requests().outlineList);
  const bool rows = model_->rowCount() > 0;
  // isVisibleTo() ignores whether the panel itself is on screen, so this also works while the
  // panel is hidden. The repaint is needed because the empty text belongs to this widget, not to
  // the list.
  if (list_->isVisibleTo(this) != rows) {
    list_->setVisible(rows);
    update();
  }
}

void OutlineViewNote::setColors(const Colors &colors) {
  if (colors == look_->colors) return;
  look_->colors = colors;
  QPalette p = palette();
  p.setColor(QPalette::Window, colors.secondary);
  p.setColor(QPalette::Base, colors.secondary);
  setPalette(p);
  // The list's viewport fills itself with the Base colour, the panel with Window; both get the
  // same one. The palette does not carry the two text colours, hence the explicit viewport update.
  list_->setPalette(p);
  list_->viewport()->update();
  update();
}

bool OutlineViewNote::showsEmptyText() const { return !list_->isVisibleTo(this); }

QRect OutlineViewNote::rowRect(int row) const {
  if (!list_->isVisibleTo(this) || row < 0 || row >= model_->rowCount()) return {};
  QRect box = list_->visualRect(model_->index(row));
  // The view may lay a row out as wide as its viewport, but only the first 207 pixels count as its
  // box. In an unscrolled list that is wide enough, row 0 comes out at (4, 48).
  box.setWidth(kRowWidth);
  box = box.intersected(list_->viewport()->rect());
  if (box.isEmpty()) return {};
  return box.translated(list_->viewport()->mapTo(this, QPoint(0, 0)));
}

QString OutlineViewNote::shownText(int row) const {
  const QModelIndex index = model_->index(row);
  return look_->elided(index.data(Qt::DisplayRole).toString(), index.data(OutlineModel::LevelRole).toInt());
}

int OutlineViewNote::rowAt(QPoint pos) const {
  const QModelIndex index = list_->indexAt(pos);
  // Measured from the row's own left edge: x = 206 still hits, 207 is past the box even though the
  // view reports a row there.
  if (!index.isValid() || pos.x() - list_->visualRect(index).left() >= kRowWidth) return -1;
  return index.row();
}

void OutlineViewNote::placeList() {
  // A panel 300 high leaves the list 300 − 48 − 16 = 236; one too small gives a size of 0 rather
  // than a negative one.
  list_->setGeometry(kBoxLeft, kListTop, std::max(0, width() - kBoxLeft), std::max(0, height() - kListTop - kBoxBottom));
}

void OutlineViewNote::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeList();
}

void OutlineViewNote::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The rows' fonts are derived from the widget's and cached, so they are rebuilt here; the
    // header derives its own at each paint.
    look_->setBase(font());
    list_->viewport()->update();
  }
}

void OutlineViewNote::paintEvent(QPaintEvent *) {
  guarded(lcOutline, "paint", [this] {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colors &c = look_->colors;
    // The header: the picture in its box, then "大纲", centred in the row.
    const QRect header(kBoxLeft + kHeaderLeft, kBoxTop, width() - kBoxLeft - kHeaderLeft, kHeaderHeight - kHeaderBottom);
    // The header starts at (10, 16) and is 28 high, so the box lands at y = 18, the picture at
    // (14, 19) and the title at x = 40.
    const QRect iconBox(header.left(), header.top() + (header.height() - kIconBoxHeight) / 2, kIconBoxWidth, kIconBoxHeight);
    const QPixmap icon = outlinePicture(c.surface, devicePixelRatioF());
    p.drawPixmap(QPoint(iconBox.left() + (kIconBoxWidth - kOutlineIcon) / 2, iconBox.top() + (kIconBoxHeight - kOutlineIcon) / 2), icon);
    p.setFont(outlineFont(font(), 16));
    p.setPen(c.surface);
    p.drawText(header.adjusted(kIconBoxWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kOutlineTitle);
    if (showsEmptyText()) {
      const QRect row(kBoxLeft + kEmptyLeft, kListTop + kRowPadY, width() - kBoxLeft - kEmptyLeft - kEmptyRight,
                      kRowHeight - 2 * kRowPadY);
      p.setFont(outlineFont(font(), 14));
      p.setPen(c.onSurface);
      p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kNoHeadingsText);
    }
  });
}

bool OutlineViewNote::eventFilter(QObject *watched, QEvent *event) {
  // Mouse events of a scroll area arrive at its viewport, so their positions are already in the
  // coordinates rowAt() expects.
  if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
  guarded(lcOutline, "tap", [&] {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton) return;
    const int row = rowAt(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
      // A press beside the rows stores -1, which no later release can match.
      pressedRow_ = row;
      return;
    }
    // A tap: pressed and released on the same row's box.
    const bool tapped = row >= 0 && row == pressedRow_;
    // Cleared before the heading is selected, so each press serves one release at most. The second
    // press of a double click comes as another event type and stores nothing, so its release does
    // not select again.
    pressedRow_ = -1;
    if (tapped && em_) outline::selectTitle(*em_, model_->idAt(row));
  });
  // The list still gets the event, whether or not it was a tap.
  return false;
}
