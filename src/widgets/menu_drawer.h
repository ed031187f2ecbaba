// The navigation panel of the left column (MenuDrawer): the scrolling list
// FoldList (favourites, tags, the header "所有笔记" and the note tree) over the
// recycle-bin entry and the settings entry. The panel owns its FoldMachine;
// the left column builds the panel while it is shown, so hiding the column
// and showing it again opens both sections.
#pragma once
#include "ui_kit/app_context.h"
#include "widgets/fold_list.h"
#include "widgets/fold_machine.h"
#include "widgets/nav_look.h"
#include "widgets/recycle_item.h"
#include "widgets/settings_item.h"

#include <QWidget>

class HomeActions;

class MenuDrawer : public QWidget {
  Q_OBJECT
public:
  MenuDrawer(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);
  FoldMachine *foldMachine() const { return fold_; }
  FoldList *list() const { return list_; }
  RecycleItem *recycleItem() const { return recycle_; }
  SettingsItem *settingsItem() const { return settings_; }
  void refresh();
  void applyTheme();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void layoutParts();

  AppContext context_;
  FoldMachine *fold_ = nullptr;
  FoldList *list_ = nullptr;
  RecycleItem *recycle_ = nullptr;
  SettingsItem *settings_ = nullptr;
  NavLook look_;
  QString selected_;  // the open note as the rows last heard of it
  // The lists the rows are made of besides the records, as last shown: a
  // list change that leaves them alone (the search list, a filter of the
  // note list) rebuilds no row. Copies share the store's lists until they
  // change, so comparing unchanged ones costs nothing.
  struct Shown {
    QStringList folds, tags;
    QString foldType, tag;
    bool operator==(const Shown &) const = default;
  };
  Shown shownNow() const;
  Shown shown_;
};
