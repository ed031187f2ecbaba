// EditorMachine: the controller of the open note page. The shell makes exactly
// one at start-up and hands it to the pages that show or export the note; it
// lives as long as the process. Views connect to changed() and refresh.
//
// So far it carries what the main window needs: the loading state (setIsInit /
// reInit), the measures of the note area, the page background, the
// access-password lock of secret notes and the quick-search focus node.
#pragma once
#include "base/focus_node.h"
#include "dataMachine/entity_map.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <optional>

class FocusNode;

class EditorMachine : public QObject {
  Q_OBJECT
public:
  // Only sets its own defaults; cannot fail. Content width and height start at
  // the recorded window size.
  explicit EditorMachine(QObject *parent = nullptr);
  ~EditorMachine() override;

  // Tells the listeners that something visible changed.
  void notify();
  void refresh() { notify(); }

  // Enters the loading state whatever the flag: drops the loaded note and the
  // quick-search focus node, resets the background colour, notifies.
  void setIsInit(bool flag = true);
  // Loads the note (which must be present) and leaves the loading state. Does
  // not notify: callers let the store notify afterwards.
  void reInit(const EntityPtr &note);
  // True from setIsInit until the next reInit.
  bool isBusy() const { return busy_; }
  // The note loaded by the last reInit, or null.
  const EntityPtr &note() const { return note_; }

  double contentWidth() const { return contentWidth_; }
  double contentHeight() const { return contentHeight_; }
  // Stores a different width and notifies 100 ms later.
  void setContentWidth(double width);
  // Stores the height; no notification.
  void setContentHeight(double height);

  const std::optional<QColor> &bgColor() const { return bgColor_; }
  void setBgColor(const QColor &color);

  // The access-password lock: on at start-up; secret notes are covered and
  // their summaries masked while it is on.
  bool isSecreting() const { return secreting_; }
  // Lifts the lock; notifies when it was on.
  void switchSecreting();

  // The focus node of the quick-search field; null while loading.
  FocusNode *searchFocusNode() const { return searchFocus_.data(); }

  // Delay of the content-width notification (tests shorten it).
  static int &widthNotifyDelayMs();

signals:
  void changed();

private:
  bool busy_ = false;
  EntityPtr note_;
  double contentWidth_ = 0, contentHeight_ = 0;
  std::optional<QColor> bgColor_;
  bool secreting_ = true;
  QPointer<FocusNode> searchFocus_;
  bool widthNotifyPending_ = false;
};
