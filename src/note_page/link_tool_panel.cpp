/*
 * Shows one link as a clickable address beside an edit button and passes clicks to two callbacks.
 * The constructor builds both buttons and runs setLink with an empty link for a first layout; each
 * different link after that renews the tooltip, picture, text and geometry. The kind is worked out
 * from the address on demand and picks both the picture and the tooltip, so it is not stored
 * beside the link.
 */
#include "note_page/link_tool_panel.h"

#include "base/guarded.h"
#include "note_page/panel_places.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcLinkPanel, "note_page.link_panel", QtWarningMsg)

namespace {
const QColor kLinkBlue(0x21, 0x96, 0xF3);

// The bar's pictures, painted: a page with a folded corner (note), a globe
// (web), a pencil (edit).
QPixmap picture(const QString &kind, const QColor &color, int size, qreal dpr) {
  // The pixmap is allocated in device pixels, 24 x 24 for size 16 at a ratio of 1.5. Setting the
  // ratio before painting lets the drawing below keep to coordinates from 0 to size.
  QPixmap out(QSize(size, size) * dpr);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke grows with the picture, about 1.33 at size 16 and 1.67 at 20, and does not fall
  // below 1.2.
  p.setPen(QPen(color, std::max(1.2, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double s = size;
  if (kind == QLatin1String("note")) {
    QPainterPath path;
    path.moveTo(s * 0.2, s * 0.1);
    path.lineTo(s * 0.6, s * 0.1);
    path.lineTo(s * 0.8, s * 0.3);
    path.lineTo(s * 0.8, s * 0.9);
    path.lineTo(s * 0.2, s * 0.9);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(s * 0.32, s * 0.5), QPointF(s * 0.68, s * 0.5));
    p.drawLine(QPointF(s * 0.32, s * 0.68), QPointF(s * 0.68, s * 0.68));
  } else if (kind == QLatin1String("web")) {
    const QRectF r(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
    p.drawEllipse(r);
    p.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.8));
    p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
  } else {
    // Any kind other than note and web ends here as the pencil.
    p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.75, s * 0.25));
    p.drawLine(QPointF(s * 0.62, s * 0.15), QPointF(s * 0.85, s * 0.38));
    p.drawLine(QPointF(s * 0.15, s * 0.85), QPointF(s * 0.3, s * 0.85));
  }
  return out;
}
}  // namespace

LinkToolPanel::LinkToolPanel(Callbacks callbacks, QWidget *parent) : PanelFrame(parent), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("linkToolPanel"));
  setLook({.fill = Qt::white, .border = QColor(0, 0, 0, 31), .shadow = Qt::black, .radius = 6, .shadowDy = 0});
  follow_ = new QToolButton(this);
  follow_->setObjectName(QStringLiteral("link:follow"));
  follow_->setAutoRaise(true);
  // A click on the bar leaves the keyboard focus where it was; the edit button follows the same
  // rule.
  follow_->setFocusPolicy(Qt::NoFocus);
  follow_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  follow_->setIconSize(QSize(16, 16));
  QFont f = follow_->font();
  f.setPixelSize(15);
  f.setWeight(QFont::Normal);
  follow_->setFont(f);
  QPalette pal = follow_->palette();
  pal.setColor(QPalette::ButtonText, kLinkBlue);
  follow_->setPalette(pal);
  // The colour here is kLinkBlue written out as text; change the two together, or the address and
  // its picture differ.
  follow_->setStyleSheet(QStringLiteral("QToolButton { color: #2196F3; border: none; padding: 0 0 0 0; }"));
  edit_ = new QToolButton(this);
  edit_->setObjectName(QStringLiteral("link:edit"));
  edit_->setAutoRaise(true);
  edit_->setFocusPolicy(Qt::NoFocus);
  edit_->setToolTip(QStringLiteral("编辑"));
  edit_->setIconSize(QSize(20, 20));
  edit_->setIcon(QIcon(picture(QStringLiteral("edit"), QColor(0, 0, 0, 222), 20, devicePixelRatioF())));
  connect(follow_, &QToolButton::clicked, this, guard(lcLinkPanel, "follow link", [this] {
            // A copy, because the callback may set another link while it runs, and a reference
            // into link_ would change under it.
            const QString url = link_.url;
            if (callbacks_.follow) callbacks_.follow(url);
          }));
  connect(edit_, &QToolButton::clicked, this, guard(lcLinkPanel, "edit link", [this] {
            const Link link = link_;
            if (callbacks_.edit) callbacks_.edit(kind(), link);
          }));
  setLink({});
}

QString LinkToolPanel::kind() const { return panel_places::linkKind(link_.url); }

QString LinkToolPanel::shownText() const { return follow_->text(); }

void LinkToolPanel::setShadow(const QColor &shadow) {
  Look l = look();
  // An invalid colour falls back to the black shadow set in the constructor.
  l.shadow = shadow.isValid() ? shadow : QColor(Qt::black);
  setLook(l);
}

void LinkToolPanel::setLink(const Link &link) {
  // link_ starts out equal to an empty link, so without linkSet_ the constructor's call would
  // return here and leave the bar without text, picture and size. The offsets are compared too:
  // the same address at another place is taken over.
  if (linkSet_ && link == link_) return;
  linkSet_ = true;
  link_ = link;
  const QString k = kind();
  follow_->setToolTip(k == QLatin1String("note") ? QStringLiteral("跳转") : QStringLiteral("访问"));
  follow_->setIcon(QIcon(picture(k, kLinkBlue, 16, devicePixelRatioF())));
  // One line, cut with an ellipsis at 220 px.
  const QFontMetrics m(follow_->font());
  QString shown = panel_places::linkText(link.url);
  // A line break in the address would make the button's text more than one line high.
  shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
  follow_->setText(m.elidedText(shown, Qt::ElideRight, kTextWidth));
  const int textWidth = std::min(kTextWidth, m.horizontalAdvance(follow_->text()));
  // Picture 16, gap 2, the text and 8 spare. A text of 100 gives a button of 126 and a box of 16 +
  // 126 + 40 + 6 = 188; the longest, 220, gives 246 and 308.
  const int followWidth = 16 + 2 + textWidth + 8;
  const QRect box(QPoint(kMargin, kMargin), QSize(16 + followWidth + 40 + 6, kHeight));
  setBoxSize(box.size());
  follow_->setGeometry(box.left() + 16, box.top() + 5, followWidth, 40);
  // Buttons 40 high, placed 5 down, are centred in the 50 of the box. Edit starts where the
  // address button ends, leaving 6 at the right.
  edit_->setGeometry(box.left() + 16 + followWidth, box.top() + 5, 40, 40);
}
