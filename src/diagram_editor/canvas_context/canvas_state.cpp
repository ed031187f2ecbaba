/*
 * Each new state takes the next value of an atomic counter, so keys start at 1 and states built on
 * different threads still differ.
 */
#include "diagram_editor/canvas_context/canvas_state.h"

#include <atomic>

namespace {
std::atomic<quint64> nextCanvasKey{1};
}

CanvasState::CanvasState() : canvasKey(nextCanvasKey++) {}
