/*
 * Turns the theme into the colours and fonts of the navigation panel and supplies its text and
 * picture painting. Pictures are rendered once per name, tint, size and pixel ratio, then served
 * from a cache shared by all callers. Without a theme, default fonts and fallback colours keep the
 * panel drawable.
 */
#include "widgets/nav_look.h"

#include "ui_kit/theme.h"
#include "ui_kit/shipped_picture.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <QImage>
#include <cmath>

Q_LOGGING_CATEGORY(lcNav, "ui.nav", QtWarningMsg)

static void initNavResources() {
  static bool done = false;
  if (done) return;
  done = true;
  Q_INIT_RESOURCE(nav_resources);
  Q_INIT_RESOURCE(bar_resources);  // note-new.png and recycle.png come with the top bar
}

namespace nav_paint {

QFont fontOf(const AppContext &c, int px, QFont::Weight weight, double spacing) {
  QFont f = c.theme ? c.theme->current().textTheme.bodyMedium.font() : QFont();
  f.setPixelSize(px);
  f.setWeight(weight);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

void drawText(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color) {
  p.setFont(font);
  p.setPen(color);
  // Elision measures with the same font that paints; a box of negative width counts as 0.
  const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(0, box.width()));
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void drawPicture(QPainter &p, const QRect &box, const QString &name, const QColor &tint, int size) {
  // Asks for pixels at the ratio of the device being painted, so that the picture is not rescaled
  // on a dense screen.
  const QPixmap pm = navPicture(name, tint, size, p.device() ? p.device()->devicePixelRatioF() : 2.0);
  p.drawPixmap(QPoint(box.x() + (box.width() - size) / 2, box.y() + (box.height() - size) / 2), pm);
}

}  // namespace nav_paint

using nav_paint::fontOf;

QPixmap navPicture(const QString &name, const QColor &tint, int size, qreal dpr) {
  initNavResources();
  static QHash<QString, QPixmap> cache;
  // The ratio is part of the key, so screens of different density get separate pixmaps; an invalid
  // tint leaves its part empty and means the original colours.
  const QString key = name + QLatin1Char('|') + (tint.isValid() ? tint.name(QColor::HexArgb) : QString()) +
                      QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(dpr);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  // Size 20 at ratio 1.5 gives 30 device pixels; at least 1 keeps the image valid for a painter.
  const int px = std::max(1, int(std::lround(size * dpr)));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, px, px), shippedPicture(QStringLiteral(":/assets/images/") + name));
    if (tint.isValid()) {
      // SourceIn keeps the picture's alpha and replaces its colour, so the shape and its soft
      // edges survive the tint.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(image.rect(), tint);
    }
  }
  QPixmap pm = QPixmap::fromImage(image);
  // Makes the pixmap measure `size` logical pixels again, which the centring in drawPicture counts
  // on.
  pm.setDevicePixelRatio(dpr);
  return *cache.insert(key, pm);
}

NavLook NavLook::from(const AppContext &c) {
  const apptheme::AppTheme t = c.theme ? c.theme->current() : apptheme::AppTheme{};
  NavLook l;
  l.panel = t.colorScheme.onPrimary.isValid() ? t.colorScheme.onPrimary : QColor::fromRgba(0xFF212121);
  l.hover = t.colorScheme.onSurfaceVariant.isValid() ? t.colorScheme.onSurfaceVariant : t.colorScheme.onSurface;
  l.selected = t.colorScheme.onInverseSurface.isValid() ? t.colorScheme.onInverseSurface : t.colorScheme.surface;
  // Text contrasts with the panel: the fallback 0x212121 has a lightness near 0.13, below 0.6, and
  // gets white.
  l.text = l.panel.lightnessF() < 0.6 ? QColor(Qt::white) : QColor(Qt::black);
  l.icon = l.text;
  l.entryFont = fontOf(c, 14, QFont::DemiBold, 1.4);
  l.tagFont = fontOf(c, 13, QFont::Medium, 1.0);
  l.titleFont = fontOf(c, 14, QFont::Medium, 1.0);
  l.smallFont = fontOf(c, 12, QFont::Normal, 0.5);
  return l;
}

// Hover wins over selection, so a selected row still reacts to the pointer.
QColor MenuItem::background(const NavLook &look, bool hovered, bool selected) {
  if (hovered) return look.hover;
  if (selected) return look.selected;
  return look.panel;
}
