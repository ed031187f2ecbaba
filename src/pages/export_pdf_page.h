// The PDF export and print page ("/pdf"): the page frame with the black title
// "导出为PDF/打印" over an ExportContent body, built with the shell's one note
// page controller, which holds the page groups the note page handed over.
#pragma once
#include "pages/page_scaffold.h"

class EditorMachine;
class ExportContent;

class ExportPdfPage : public PageScaffold {
  Q_OBJECT
public:
  ExportPdfPage(const AppContext &context, EditorMachine *editorMachine, bool isMobile, QWidget *parent = nullptr);
  EditorMachine *editorMachine() const { return editorMachine_; }
  ExportContent *content() const { return content_; }

private:
  EditorMachine *editorMachine_;
  ExportContent *content_;
  bool isMobile_;
};
