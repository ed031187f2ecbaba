/*
 * Builds the fixed-width column used for a transfer and returns pointers to the parts a page has
 * to change later. The widgets belong to the owner through Qt's parent chain, so Parts must not be
 * used after the owner is gone. make() sets sizes and texts but no colours; applyTheme() must
 * follow it, and again after each theme change.
 */
#include "pages/transfer_column.h"

#include "ui_kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace transfer_column {

Parts make(QWidget *owner, const QString &bold, const QStringList &lines, const QString &filled,
           const QString &outlined) {
  auto *outer = new QHBoxLayout(owner);
  outer->setContentsMargins(0, 24, 0, 0);
  auto *column = new QWidget(owner);
  column->setFixedWidth(400);
  // Equal stretches on both sides keep the column centred as the owner widens.
  outer->addStretch();
  outer->addWidget(column, 0, Qt::AlignTop);
  outer->addStretch();
  Parts p;
  // This layout is installed on the column itself, which is how applyTheme() gets back to the
  // column from Parts.
  p.lines = new QVBoxLayout(column);
  p.lines->setContentsMargins(0, 0, 0, 0);
  p.lines->setSpacing(8);
  auto addLine = [&](const QString &text, bool isBold) {
    auto *label = new QLabel(text, column);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setObjectName(isBold ? QStringLiteral("transferBold") : QStringLiteral("transferLine"));
    QFont f = label->font();
    f.setPixelSize(isBold ? 16 : 14);
    f.setBold(isBold);
    label->setFont(f);
    p.lines->addWidget(label);
  };
  addLine(bold, true);
  for (const QString &line : lines) addLine(line, false);
  p.lines->addSpacing(16);
  p.filled = new QPushButton(filled, column);
  p.outlined = new QPushButton(outlined, column);
  for (QPushButton *b : {p.filled, p.outlined}) {
    b->setFixedHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    p.lines->addWidget(b);
  }
  p.status = new QLabel(column);
  p.status->setObjectName(QStringLiteral("transferStatus"));
  p.status->setAlignment(Qt::AlignHCenter);
  // The status line goes in last, so whatever a page adds to `lines` lands below it.
  p.lines->addWidget(p.status);
  return p;
}

void applyTheme(const Parts &parts, const apptheme::AppTheme &theme) {
  const apptheme::ColorScheme &c = theme.colorScheme;
  // The search covers the whole column, so labels a page added later are coloured too, on the next
  // call.
  for (QLabel *l : parts.lines->parentWidget()->findChildren<QLabel *>())
    l->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSurface.name()));
  parts.filled->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }"
                                             "QPushButton:disabled { background: %3; }")
                                  .arg(c.primary.name(), c.onPrimary.name(), c.outline.name()));
  // Each place marker is used for both text and border, so the two change colour together when the
  // button is disabled.
  parts.outlined->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                                               " border-radius: 6px; } QPushButton:disabled { color: %2; border-color: %2; }")
                                    .arg(c.primary.name(), c.outline.name()));
}

}  // namespace transfer_column
