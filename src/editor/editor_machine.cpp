#include "editor/editor_machine.h"

EditorMachine::EditorMachine(QObject *parent) : QObject(parent) {}

void EditorMachine::notify() { emit changed(); }
