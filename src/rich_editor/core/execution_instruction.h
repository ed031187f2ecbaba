// The answer of a keyboard action of the text editor: continueExecution (the
// next action, then the platform text input, may take the key), haltExecution
// (stop; the key still goes on) or blocked (consumed).
#pragma once

enum class ExecutionInstruction { continueExecution, haltExecution, blocked };
