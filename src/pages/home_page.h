// The page of the route "/": the home window. It measures the note area from
// the window on every rebuild (store notification or resize) and hands the
// measures to the page controller, lays out the three columns (HomeView), and
// after its first frame refreshes the account (and, with sync on, runs the
// full sync) and fetches the fonts of PDF output. The window's pieces live
// in src/widgets (home_layout.h, note_list.h).
#pragma once
#include "pages/page_scaffold.h"

class EditorMachine;
class HomeActions;
class HomeView;

class HomePage : public PageScaffold {
  Q_OBJECT
public:
  HomePage(const AppContext &context, EditorMachine *editorMachine, QWidget *parent = nullptr);
  EditorMachine *editorMachine() const { return editorMachine_; }
  HomeView *view() const { return view_; }
  HomeActions *actions() const { return actions_; }

  // The editor width for a window width: W - k by the column switches.
  static int editorWidth(int windowWidth, bool showMenu, int bar);
  // Runs the rebuild steps now (also after every store notification and resize).
  void rebuild();

  // Start-up work after the first frame.
  void userInit();
  void fontsInit();
  // The full sync run of the home window (SyncCopy::home); ignored while a run lasts.
  void dataInit();

protected:
  void applyTheme() override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  EditorMachine *editorMachine_;
  HomeActions *actions_ = nullptr;
  HomeView *view_ = nullptr;
  bool started_ = false;
  bool queued_ = false;
};
