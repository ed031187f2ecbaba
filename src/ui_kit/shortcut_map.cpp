/*
 * Turns a plain Tab or arrow press on the focused button into a click. Qt sends a ShortcutOverride
 * first, which is claimed here, and then the KeyPress, which clicks. Events for other widgets pass
 * through.
 */
#include "ui_kit/shortcut_map.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

ActivateKeysFilter::ActivateKeysFilter(QObject *parent) : QObject(parent) {}

bool ActivateKeysFilter::isActivateKey(const QKeyEvent *e) {
  // Shift is not tested, because Shift+Tab arrives as Backtab with Shift held.
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  switch (e->key()) {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down: return true;
  default: return false;
  }
}

bool ActivateKeysFilter::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  auto *key = static_cast<QKeyEvent *>(event);
  if (!isActivateKey(key)) return false;
  auto *button = qobject_cast<QAbstractButton *>(watched);
  if (!button || button != QApplication::focusWidget()) return false;
  if (type == QEvent::ShortcutOverride) {
    // Claim the key so no shortcut takes it before the button does.
    key->accept();
    return true;
  }
  // A disabled button still swallows the key, so the press does not go on to move the focus.
  if (button->isEnabled()) button->click();
  return true;
}
