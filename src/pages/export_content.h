// The body of the PDF export page: the loading view "文件生成中..." while the
// fonts load and the pages render, then a scrolling list of the tool row
// (face, size hint, header and page-number dialogs, print, export) and the
// preview pages. Its state is an ExportContentState; the body only shows it
// and hands the user's choices to it.
#pragma once
#include "ui_kit/app_context.h"

#include <QPointer>
#include <QWidget>

class EditorMachine;
class ExportContentState;
class PdfPreviewPage;
class QComboBox;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

class ExportContent : public QWidget {
  Q_OBJECT
public:
  ExportContent(const AppContext &context, EditorMachine *editorMachine, QWidget *parent = nullptr);
  ~ExportContent() override;

  ExportContentState *state() const { return state_; }
  // "loading" or "shown".
  QString shownState() const;
  QList<PdfPreviewPage *> previewPages() const { return pages_; }
  // The tool row's buttons and boxes, by tooltip, left to right.
  QStringList toolTips() const;

  // The header and page-number dialogs.
  void showPageHeaderDialog();
  void showPageFooterDialog();

protected:
  void showEvent(QShowEvent *event) override;

private:
  QWidget *buildToolRow();
  void rebuildPages();
  void refreshView();

  AppContext context_;
  EditorMachine *editorMachine_;
  ExportContentState *state_;
  QStackedLayout *stack_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QVBoxLayout *pagesLayout_ = nullptr;
  QWidget *toolRow_ = nullptr;
  QComboBox *faceBox_ = nullptr;
  QList<QToolButton *> toolButtons_;
  QList<PdfPreviewPage *> pages_;
  bool opened_ = false;
};
