// The note tool bar at the right of the top bar: the four layer buttons, the
// AI and recording requests and the tool menu of the open note; for a note in
// the recycle bin only the menu with restore and delete for ever. Where the
// top bar has no room for the row (a narrow window), the compact form shows
// only the menu button, and the menu begins with the buttons' actions.
//
// The tool menu is data: menuItems() builds the entries from the current
// state, handle(value) acts on one; openMenu() shows them with QMenu::popup
// 40 px below the menu button. Work that loads another note goes through
// HomeActions (busy at once, the store work 100 ms later).
#pragma once
#include "dataMachine/entity_map.h"
#include "editor/editor_layer.h"
#include "ui_kit/app_context.h"

#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

// A bar picture of the resources, by file name.
inline QString barImage(const char *name) { return QStringLiteral(":/assets/images/") + QLatin1String(name); }

class HomeActions;
class QHBoxLayout;
class QMenu;

// A button of the top bar: a one-colour picture from the resources, its
// tooltip, and optionally a 1-pixel line along its bottom edge. Setters change
// nothing when the value is the same.
class BarToolButton : public QToolButton {
  Q_OBJECT
public:
  explicit BarToolButton(QWidget *parent = nullptr);
  void setLook(const QString &resource, const QColor &color, int iconSize, const QString &tip);
  void setUnderline(std::optional<QColor> color);
  QString resource() const { return resource_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString resource_, key_;
  QColor color_;  // the icon's
  std::optional<QColor> underline_;
};

struct ToolMenuItem {
  QString value;
  QString caption;  // shown as is, leading space included
  QString icon;     // a resource path; "" for the recycle-bin glyphs
  int glyph = -1;   // a ToolGlyph drawn instead, when not negative
  bool operator==(const ToolMenuItem &) const = default;
};

class ToolBar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 27, kCompactWidth = 52;
  ToolBar(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);

  // Brings the row up to date with the store's open note and the flags.
  void refresh(bool narrow, bool portrait);
  // The compact form (only the menu button); the top bar sets it by its room.
  void setCompact(bool compact);
  bool compact() const { return compact_; }
  // 242, 180 in portrait, 66 for a note in the recycle bin (not portrait);
  // kCompactWidth in the compact form.
  int barWidth() const;
  // The width of the full form.
  int fullWidth() const;
  bool inRecycle() const { return recycle_; }
  // The shown buttons, left to right.
  QList<QToolButton *> buttons() const;
  // The button of the current layer (none in the recycle-bin form).
  QToolButton *currentLayerButton() const;
  QToolButton *menuButton() const;

  // The tool menu's entries now: the recycle-bin menu for a note in the bin.
  QList<ToolMenuItem> menuItems() const;
  // Runs one entry by its value; unknown values do nothing.
  void handle(const QString &value);
  // The pen bar's tools it has no room for, first in the menu ("pen:" and
  // the tool's index), and what runs one.
  void setPenTools(QList<ToolMenuItem> items, std::function<void(int)> run);
  // Shows the menu 40 below the menu button; it deletes itself when closed.
  QMenu *openMenu();

  // Layer buttons and requests.
  void switchToText();
  void switchToPaint();
  void switchToDiagram(EditorLayer layer);
  void requestAi();
  void requestRecord();
  // Lets the user choose a PDF and makes it the background of the open note.
  void insertFileAndShow();

private:
  ConstEntityPtr note() const;
  // After a request: refresh when the text layer is on top, else switch to it.
  void toText(bool rememberLayer);
  void exportRequest(bool file, const QString &type);
  // Copies the chosen PDF off the window's thread, then linkChosenFile.
  void insertChosenFile(const QString &noteId, const QString &path);
  void linkChosenFile(const QString &noteId, const QString &path, qint64 size, const QString &link,
                      const QString &error);

  AppContext context_;
  QPointer<HomeActions> actions_;
  QHBoxLayout *row_ = nullptr;
  BarToolButton *text_ = nullptr, *paint_ = nullptr, *mind_ = nullptr, *flow_ = nullptr;
  BarToolButton *ai_ = nullptr, *record_ = nullptr, *more_ = nullptr;
  QWidget *aiGap_ = nullptr;
  bool recycle_ = false, narrow_ = false, portrait_ = false, compact_ = false;
  QList<ToolMenuItem> penTools_;
  std::function<void(int)> runPenTool_;
};
