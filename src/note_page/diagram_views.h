// The flowchart and mind-map views of the note page. Each is a plain widget
// in canvas coordinates that the page stretches over the canvas (from the
// old-note offset down) and stacks by the layer on top. They show the open
// note's layers through FlowLayerView and MindMap over the controller's own policy
// sets and contexts.
#pragma once

class EditorMachine;
class QWidget;

namespace note_page {

// The view of the open note's flowchart (FlowLayerView) or mind map (MindMap),
// made once per page; it shows the controller's layer objects of the open
// note, made again for another note, and refreshes for the grid.
QWidget *createFlowChartView(EditorMachine &editorMachine, QWidget *parent);
QWidget *createMindMapView(EditorMachine &editorMachine, QWidget *parent);

}  // namespace note_page
