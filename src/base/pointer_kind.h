// What a pointer event came from: the layers that take pointers (drawing,
// diagrams) tell a finger, a pen tip and a pen's eraser end apart by it.
#pragma once

enum class PointerKind { mouse, touch, stylus, invertedStylus };
