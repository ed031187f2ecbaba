/*
 * Keeps a content size and alignment of its own and derives the rest from them: contentRect()
 * turns width_, height_ and align_ into a rectangle, and painting, hit testing and tool placement
 * all work from that rectangle. A change to one of these fields therefore has to be followed by
 * placeTools() and update(). Mouse events feed panStart, panUpdate and panEnd; each step goes
 * through setShown, which emits shownSizeChanged, while the client hears of the size only from
 * panEnd and changeImageAlign. The ratio is taken once, from the inputs or the first picture,
 * whichever comes first.
 */
#include "media_blocks/resize_frame.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "rich_editor/infrastructure/logging.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using block_source::ImageAlign;

namespace {
constexpr int kHandle = 24;
constexpr int kButton = 30;
}  // namespace

// Returns a reference to a function-local static, so assigning through it changes the delay for
// frames constructed afterwards; a timer already started keeps its old one.
int &ResizeImageFrame::measureDelayMs() {
  static int ms = 600;
  return ms;
}

ResizeImageFrame::ResizeImageFrame(const ResizeFrameInputs &inputs, ResizeFrameClient *client, QWidget *parent)
    : QWidget(parent), inputs_(inputs), client_(client) {
  setObjectName(QStringLiteral("resizeFrame"));
  // Without tracking, move events arrive only while a button is held, and the cursor could not
  // change on hovering over the handle.
  setMouseTracking(true);
  // Taken before setInputs runs below, so a known ratio does not make it recompute the stored
  // height there.
  if (inputs_.ratio) ratio_ = inputs_.ratio;
  width_ = inputs_.size.width();
  height_ = inputs_.size.height();
  align_ = inputs_.alignment;

  toolbar_ = new QWidget(this);
  toolbar_->setObjectName(QStringLiteral("frameToolbar"));
  toolbar_->setAutoFillBackground(true);
  QPalette pal = toolbar_->palette();
  pal.setColor(QPalette::Window, Qt::white);
  toolbar_->setPalette(pal);
  auto *row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto add = [&](const char *name, const QString &tip, QStyle::StandardPixmap icon, auto fn) {
    auto *b = new QToolButton(toolbar_);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(tip);
    b->setIcon(style()->standardIcon(icon));
    b->setAutoRaise(true);
    b->setFixedSize(kButton, kButton);
    row->addWidget(b);
    connectGuarded(b, &QToolButton::clicked, this, lcEditorGestures, name, fn);
  };
  add("zoomButton", QStringLiteral("全屏"), QStyle::SP_TitleBarMaxButton, [this] { openImageView(); });
  add("leftButton", QStringLiteral("居左"), QStyle::SP_ArrowLeft, [this] { changeImageAlign(ImageAlign::centerLeft); });
  add("centerButton", QStringLiteral("居中"), QStyle::SP_ArrowUp, [this] { changeImageAlign(ImageAlign::center); });
  add("rightButton", QStringLiteral("居右"), QStyle::SP_ArrowRight, [this] { changeImageAlign(ImageAlign::centerRight); });
  add("saveButton", QString(), QStyle::SP_DialogSaveButton, [this] { client_->onSave(); });
  add("cloudButton", QString(), QStyle::SP_DriveNetIcon, [this] { client_->onUpload(); });
  add("playButton", QStringLiteral("播放"), QStyle::SP_MediaPlay, [this] { client_->onPlay(); });
  // Reparenting takes the button out of the toolbar's row and hides it; setInputs decides when it
  // shows. button() still finds it because findChild searches the whole subtree.
  button(QStringLiteral("playButton"))->setParent(this);  // centred on the content, not in the toolbar

  // The block's width is measured once, a moment after the start.
  QPointer<ResizeImageFrame> self(this);
  QTimer::singleShot(measureDelayMs(), this, guard(lcEditorLayout, "frame measure", [self] {
                       // With no block width set by now, the maximum stays at 900 and the stored
                       // size is kept.
                       if (!self || self->blockWidth_ <= 0) return;
                       self->measured_ = true;
                       self->maxWidth_ = self->blockWidth_;
                       // The shown width, not the stored one: a drag made before the measure stays.
                       const qreal w = std::min(self->width_, self->maxWidth_);
                       // The height is recomputed even when the width fits: a stored 360 x 200
                       // with no ratio known becomes 360 x 270, by the 0.75 fallback.
                       self->setShown(w, w * self->ratioInForce());
                     }));
  setInputs(inputs);
}

QToolButton *ResizeImageFrame::button(const QString &name) const { return findChild<QToolButton *>(name); }

// Applies everything but the size and alignment, which are read from the inputs only at
// construction; later values there do not move the shown content. A ratio is adopted only while
// none is set, so it cannot override one taken from a picture.
void ResizeImageFrame::setInputs(const ResizeFrameInputs &inputs) {
  inputs_ = inputs;
  if (!ratio_ && inputs_.ratio) {
    ratio_ = inputs_.ratio;
    height_ = width_ * *ratio_;
    emit shownSizeChanged(shownSize());
  }
  button(QStringLiteral("zoomButton"))->setVisible(!inputs_.video);
  button(QStringLiteral("saveButton"))
      ->setToolTip(inputs_.link ? QStringLiteral("复制链接") : QStringLiteral("另存为"));
  button(QStringLiteral("saveButton"))
      ->setIcon(style()->standardIcon(inputs_.link ? QStyle::SP_FileLinkIcon : QStyle::SP_DialogSaveButton));
  button(QStringLiteral("cloudButton"))
      ->setToolTip(inputs_.isCloud ? QStringLiteral("已上传到云") : QStringLiteral("未上传到云，点击上传"));
  toolbar_->setVisible(!inputs_.hideTools);
  if (controls_) controls_->setVisible(inputs_.video && !inputs_.hideTools);
  button(QStringLiteral("playButton"))->setVisible(inputs_.video && !inputs_.isPlaying);
  placeTools();
  update();
}

void ResizeImageFrame::setPicture(const QImage &picture) {
  picture_ = picture;
  // paintEvent checks the kept copy by size alone, so a new picture of equal size would otherwise
  // go on showing the old one.
  scaled_ = QImage();
  // The first image fixes the ratio; later ones (an animation's frames) change nothing.
  if (!ratio_ && !picture_.isNull() && picture_.width() > 0) {
    ratio_ = qreal(picture_.height()) / picture_.width();
    height_ = width_ * *ratio_;
    emit shownSizeChanged(shownSize());
    placeTools();
  }
  update();
}

void ResizeImageFrame::setVideoControls(QWidget *controls) {
  controls_ = controls;
  if (!controls_) return;
  // setParent hides the strip, hence the explicit visibility after it.
  controls_->setParent(this);
  controls_->setVisible(inputs_.video && !inputs_.hideTools);
  placeTools();
}

// Only stores the width for the delayed measure; it does not clamp the content, and a call after
// the measure leaves the maximum as it is.
void ResizeImageFrame::setBlockWidth(qreal width) {
  if (width == blockWidth_) return;
  blockWidth_ = width;
  placeTools();
  update();
}

qreal ResizeImageFrame::ratioInForce() const {
  if (ratio_) return *ratio_;
  if (inputs_.ratio) return *inputs_.ratio;
  return 0.75;
}

QRectF ResizeImageFrame::contentRect() const {
  // Taking the larger width keeps x from going negative when the widget is narrower than the
  // content. In a 900 wide widget, content of 360 starts at 270 when centred and at 540 when
  // right-aligned.
  const qreal room = std::max<qreal>(width(), width_);
  qreal x = 0;
  if (align_ == ImageAlign::center) x = (room - width_) / 2;
  else if (align_ == ImageAlign::centerRight) x = room - width_;
  return QRectF(x, 0, width_, height_);
}

QRect ResizeImageFrame::handleRect() const {
  const QRectF c = contentRect();
  return QRect(int(c.right()) - kHandle, int(c.bottom()) - kHandle, kHandle, kHandle);
}

void ResizeImageFrame::placeTools() {
  const QRectF c = contentRect();
  // Five buttons of 30 for a video, whose full-screen button is hidden, and six for a picture.
  const int barWidth = inputs_.video ? 150 : 180;
  toolbar_->setGeometry(int(c.right()) - barWidth, int(c.top()), barWidth, kButton);
  if (auto *play = button(QStringLiteral("playButton")))
    play->setGeometry(int(c.left() + width_ / 2 - 20), int(c.top() + height_ / 2 - 20), 40, 40);
  if (controls_) {
    const int h = controls_->height();
    // The resize handle stays free at the right.
    controls_->setGeometry(int(c.left()), int(c.bottom()) - h, std::max(0, int(c.width()) - kHandle), h);
    controls_->raise();
  }
}

void ResizeImageFrame::setShown(qreal w, qreal h) {
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  // The copy was made for the former size; dropping it also frees its memory during a drag.
  scaled_ = QImage();
  placeTools();
  update();
  // Emitted last, so a listener that reads shownSize() or contentRect() gets the new values.
  emit shownSizeChanged(shownSize());
}

void ResizeImageFrame::panStart(qreal x) { lastX_ = x; }

// Works on the step since the last event, not on the distance from the press. Shrinking steps are
// stretched by 1%: from a width of 500, a step of -100 becomes -101 and gives 399. The maximum is
// applied after the minimum, so it wins if the block is narrower than 360.
void ResizeImageFrame::panUpdate(qreal x) {
  qreal d = x - lastX_;
  if (d == 0) return;
  if (d < 0) d *= 1.01;
  qreal w = std::round(width_ + d);
  if (w < kMinWidth) w = kMinWidth;
  if (w > maxWidth_) w = maxWidth_;
  // Moved on even when the width was clamped, so travel beyond a limit is not saved up and turning
  // back takes effect at once.
  lastX_ = x;
  setShown(w, w * ratioInForce());
}

// Runs on every release that ends a press on the handle, even if the width never changed.
void ResizeImageFrame::panEnd() { client_->onSizeChange(shownSize()); }

void ResizeImageFrame::changeImageAlign(ImageAlign a) {
  // Both callbacks run before align_ changes, so a client that calls align() inside them still
  // reads the former alignment.
  client_->onAlignChange(a);
  client_->onSizeChange(shownSize());
  align_ = a;
  placeTools();
  update();
}

void ResizeImageFrame::openImageView() {
  if (picture_.isNull() || inputs_.video) return;
  // Parented to the window rather than the frame, so it can outlive the frame. Closing deletes it,
  // and the QPointer viewer_ then becomes null. It holds a pixmap made now, so later pictures do
  // not reach it.
  auto *viewer = new QDialog(window(), Qt::FramelessWindowHint | Qt::Dialog);
  viewer->setObjectName(QStringLiteral("imageViewer"));
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  auto *box = new QVBoxLayout(viewer);
  box->setContentsMargins(0, 0, 0, 0);
  auto *label = new QLabel(viewer);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("background: black"));
  label->setPixmap(QPixmap::fromImage(picture_));
  box->addWidget(label);
  auto *close = new QToolButton(viewer);
  close->setObjectName(QStringLiteral("closeViewer"));
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  // Not in the layout, so it floats over the label; being created after the label puts it on top.
  close->move(12, 12);
  connectGuarded(close, &QToolButton::clicked, viewer, lcEditorGestures, "viewer close", [viewer] { viewer->close(); });
  viewer_ = viewer;
  viewer->showMaximized();
}

void ResizeImageFrame::paintEvent(QPaintEvent *) {
  guarded(lcEditorLayout, "frame paint", [&] {
    QPainter p(this);
    const QRectF c = contentRect();
    if (!picture_.isNull()) {
      // Device pixels: 360 x 270 on a screen with ratio 2 asks for 720 x 540.
      const QSize px = (c.size() * devicePixelRatioF()).toSize();
      if (picture_.size() == px) {
        p.drawImage(c, picture_);
      } else if (dragging_) {
        // Each drag step paints the picture scaled on the way; no copy is made.
        p.drawImage(c, picture_);
      } else {
        // IgnoreAspectRatio yields exactly px; a size that kept the proportions could differ from
        // it, and the copy would then be rebuilt on every paint.
        if (scaled_.size() != px) scaled_ = picture_.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(c, scaled_);
      }
    } else if (inputs_.video) {
      p.fillRect(c, Qt::black);
    } else {
      p.setPen(QColor(0xcc, 0xcc, 0xcc));
      p.drawRect(c.adjusted(0, 0, -1, -1));
    }
    if (!inputs_.hideTools) {
      // The literal text "placeholder" counts as no caption.
      const QString caption = inputs_.text == QLatin1String("placeholder") ? QString() : inputs_.text;
      p.fillRect(QRectF(c.topLeft(), QSizeF(180, 24)), QColor(255, 255, 255, 200));
      p.setPen(Qt::black);
      p.drawText(QRectF(c.left() + 4, c.top(), 176, 24), Qt::AlignVCenter | Qt::AlignLeft,
                 fontMetrics().elidedText(caption, Qt::ElideRight, 176));
      const QRect h = handleRect();
      p.fillRect(h, Qt::white);
      p.setPen(QColor(0x66, 0x66, 0x66));
      p.drawLine(h.left() + 6, h.top() + 6, h.right() - 6, h.bottom() - 6);
      p.drawLine(h.right() - 6, h.bottom() - 12, h.right() - 6, h.bottom() - 6);
      p.drawLine(h.right() - 12, h.bottom() - 6, h.right() - 6, h.bottom() - 6);
    }
    // Zero means no bar at all. Other values are clamped to 0..1, so 0.25 on a width of 360 fills
    // 90.
    if (inputs_.progress != 0) {
      const QRectF bar(c.left(), c.bottom() - 3, c.width(), 3);
      p.fillRect(bar, QColor(0xdd, 0xdd, 0xdd));
      p.fillRect(QRectF(bar.topLeft(), QSizeF(bar.width() * std::clamp(inputs_.progress, 0.0, 1.0), 3)),
                 QColor(0x33, 0x99, 0xff));
    }
  });
}

void ResizeImageFrame::mousePressEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "frame press", [&] {
    if (!inputs_.hideTools && handleRect().contains(event->position().toPoint())) {
      dragging_ = true;
      panStart(event->position().x());
      event->accept();
      return;
    }
    // Ignored presses go on to the parent widget, so the block can still react to a click on the
    // content.
    event->ignore();
  });
}

void ResizeImageFrame::mouseMoveEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "frame move", [&] {
    if (dragging_) {
      panUpdate(event->position().x());
      event->accept();
      return;
    }
    setCursor(!inputs_.hideTools && handleRect().contains(event->position().toPoint()) ? Qt::SizeFDiagCursor
                                                                                         : Qt::ArrowCursor);
    event->ignore();
  });
}

void ResizeImageFrame::mouseReleaseEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "frame release", [&] {
    if (!dragging_) {
      event->ignore();
      return;
    }
    // Cleared before panEnd, so isDragging() is already false when the client is told, and the
    // repaint requested below can make the smooth copy.
    dragging_ = false;
    panEnd();
    update();
    event->accept();
  });
}

void ResizeImageFrame::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeTools();
}
