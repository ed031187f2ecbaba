/*
 * Shows the placeholder for a picture block that has no source yet and fills the block's node once
 * the user picks a file or enters a link. Each button opens a dialog through the host, and the
 * answer comes back through a callback into the step that writes the address, a starting size and
 * a caption to the node, then reports the document change. Selection comes in through the inputs
 * and drives both the background and the blinking caret.
 */
#include "media_blocks/empty_image.h"

#include "base/connect_guarded.h"
#include "base/guarded.h"
#include "editor/image_alt_text.h"
#include "media_blocks/media_blocks.h"
#include "rich_editor/default_editor/image_node.h"
#include "rich_editor/infrastructure/logging.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

EmptyImageComponent::EmptyImageComponent(const EmptyImageInputs &inputs, QWidget *parent)
    : QWidget(parent), inputs_(inputs) {
  setObjectName(QStringLiteral("emptyImageBlock"));
  setFixedHeight(kHeight);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(120, 20, 20, 20);
  auto add = [&](const char *name, const QString &text, QStyle::StandardPixmap icon, auto fn) {
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    row->addWidget(b);
    connectGuarded(b, &QToolButton::clicked, this, lcEditorGestures, name, fn);
  };
  add("localButton", QStringLiteral("本地"), QStyle::SP_DirOpenIcon, [this] { chooseLocal(); });
  add("networkButton", QStringLiteral("网络"), QStyle::SP_DriveNetIcon, [this] { chooseNetwork(); });
  row->addStretch(1);
  blinkTimer_ = new QTimer(this);
  blinkTimer_->setInterval(600);
  connectGuarded(blinkTimer_, &QTimer::timeout, this, lcEditorGestures, "empty image blink", [this] {
    blink_ = !blink_;
    update();
  });
  setInputs(inputs);
}

// The timer is started only when idle, so repeated updates of a selected block do not restart its
// interval and hold the caret still.
void EmptyImageComponent::setInputs(const EmptyImageInputs &inputs) {
  inputs_ = inputs;
  if (inputs_.selected && !blinkTimer_->isActive()) blinkTimer_->start();
  if (!inputs_.selected) blinkTimer_->stop();
  update();
}

void EmptyImageComponent::chooseLocal() {
  if (!inputs_.blocks || !inputs_.blocks->host()) return;
  // The answer may arrive after this widget is gone, so the callback holds a guarded pointer; an
  // empty path changes nothing.
  QPointer<EmptyImageComponent> self(this);
  inputs_.blocks->host()->pickFile(this, [self](const QString &path) {
    if (self && !path.isEmpty()) self->useFile(path);
  });
}

void EmptyImageComponent::chooseNetwork() {
  if (!inputs_.blocks || !inputs_.blocks->host()) return;
  QPointer<EmptyImageComponent> self(this);
  inputs_.blocks->host()->askLink(this, [self](const QString &text) {
    if (self) self->useLink(text);
  });
}

// The node and the change callback are captured when the copy starts, so the picture reaches that
// node even if setInputs() swaps the inputs meanwhile. On failure the node is left untouched.
void EmptyImageComponent::useFile(const QString &path) {
  if (!inputs_.node || !inputs_.blocks || !inputs_.blocks->store()) return;
  // The block that asked gets the picture when its copy is whole.
  block_source::saveImage(*inputs_.blocks->store(), path, this,
                          [this, node = inputs_.node, changed = inputs_.documentChanged](const auto &saved) {
                            if (!saved.ok()) {
                              if (inputs_.blocks) inputs_.blocks->toast(ToastKind::error, QStringLiteral("保存失败，") + saved.error);
                              return;
                            }
                            node->setImageUrl(block_source::kFilePrefix + saved.ref);
                            block_source::changeImageSize(*node, QSizeF(900, 675), saved.caption);
                            if (changed) changed();
                          });
}

void EmptyImageComponent::useLink(const QString &text) {
  if (text.isEmpty() || !inputs_.node) return;
  // Local copies keep the node and callback valid should a reaction to the new address replace
  // inputs_.
  auto node = inputs_.node;
  auto changed = inputs_.documentChanged;
  node->setImageUrl(block_source::linkRef(text));
  block_source::changeImageSize(*node, QSizeF(900, 675), QStringLiteral("来自网络"));
  if (changed) changed();
}

void EmptyImageComponent::paintEvent(QPaintEvent *) {
  guarded(lcEditorLayout, "empty image paint", [&] {
    QPainter p(this);
    p.fillRect(rect(), inputs_.selected ? inputs_.selectionColor : QColor(0xe8, 0xf2, 0xfd));
    p.setPen(QColor(0x44, 0x44, 0x44));
    p.drawText(QRect(10, 0, 100, height()), Qt::AlignCenter, QStringLiteral("   插入\n图片/视频"));
    if (inputs_.selected && blink_) {
      // The caret is two pixels wide and sits at the right edge when the node reports isRight(),
      // otherwise at the left.
      const qreal x = inputs_.node && inputs_.node->isRight() ? width() - 2 : 0;
      p.fillRect(QRectF(x, 0, 2, height()), inputs_.caretColor);
    }
  });
}

void EmptyImageComponent::mousePressEvent(QMouseEvent *event) {
  guarded(lcEditorGestures, "empty image press", [&] {
    // A block that is already selected is not selected again; the press is accepted either way, so
    // it does not travel on to the parent widget.
    if (inputs_.node && !inputs_.selected && inputs_.blocks && inputs_.blocks->host())
      inputs_.blocks->host()->selectMediaBlock(inputs_.node->id());
    event->accept();
  });
}
