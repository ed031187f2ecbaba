#include "note_page/diagram_views.h"

#include <QWidget>

namespace note_page {

namespace {
QWidget *emptyLayer(const char *name, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setAttribute(Qt::WA_NoSystemBackground);
  w->setAttribute(Qt::WA_TranslucentBackground);
  w->setAutoFillBackground(false);
  return w;
}
}  // namespace

QWidget *createFlowChatView(EditorMachine &, QWidget *parent) { return emptyLayer("flowChat", parent); }
QWidget *createMindMapView(EditorMachine &, QWidget *parent) { return emptyLayer("mindMap", parent); }

}  // namespace note_page
