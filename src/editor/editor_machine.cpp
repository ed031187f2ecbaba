#include "editor/editor_machine.h"

#include "base/device.h"
#include "base/focus_node.h"

#include <QTimer>

int &EditorMachine::widthNotifyDelayMs() {
  static int ms = 100;
  return ms;
}

EditorMachine::EditorMachine(QObject *parent) : QObject(parent) {
  contentWidth_ = Device::info().value(QStringLiteral("width")).toDouble();
  contentHeight_ = Device::info().value(QStringLiteral("height")).toDouble();
}

EditorMachine::~EditorMachine() = default;

void EditorMachine::notify() { emit changed(); }

void EditorMachine::setIsInit(bool) {
  busy_ = true;
  note_.reset();
  bgColor_.reset();
  if (searchFocus_) searchFocus_->deleteLater();
  searchFocus_ = nullptr;
  notify();
}

void EditorMachine::reInit(const EntityPtr &note) {
  note_ = note;
  busy_ = false;
  if (!searchFocus_) searchFocus_ = new FocusNode(this);
}

void EditorMachine::setContentWidth(double width) {
  if (width == contentWidth_) return;
  contentWidth_ = width;
  if (widthNotifyPending_) return;
  widthNotifyPending_ = true;
  QTimer::singleShot(widthNotifyDelayMs(), this, [this] {
    widthNotifyPending_ = false;
    notify();
  });
}

void EditorMachine::setContentHeight(double height) { contentHeight_ = height; }

void EditorMachine::setBgColor(const QColor &color) {
  if (bgColor_ && *bgColor_ == color) return;
  bgColor_ = color;
}

void EditorMachine::switchSecreting() {
  if (!secreting_) return;
  secreting_ = false;
  notify();
}
