// The flowchart and mind-map views of the note page. Each is a plain widget
// in canvas coordinates that the page stretches over the canvas (from the
// old-note offset down) and stacks by the layer on top. They show the open
// note's layers read-only, through FlowChat and MindMap over a copy of the
// controller's layer.
#pragma once

class EditorMachine;
class QWidget;

namespace note_page {

// The view of the open note's flowchart (FlowChat) or mind map (MindMap),
// made once per page; the view reads the controller's layer objects and
// refreshes on the controller's note, layer and history signals.
QWidget *createFlowChatView(EditorMachine &editorMachine, QWidget *parent);
QWidget *createMindMapView(EditorMachine &editorMachine, QWidget *parent);

}  // namespace note_page
