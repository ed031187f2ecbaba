// The page of the route "/" and the first page shown. Until the main window
// exists it shows the program's name on the themed page.
#pragma once
#include "pages/page_scaffold.h"

class EditorMachine;

class HomePage : public PageScaffold {
  Q_OBJECT
public:
  HomePage(const AppContext &context, EditorMachine *editorMachine, QWidget *parent = nullptr);
  EditorMachine *editorMachine() const { return editorMachine_; }

protected:
  void applyTheme() override;

private:
  EditorMachine *editorMachine_;
  QLabel *headline_ = nullptr;
};
