// Modules of the program loaded at their first use. A part that needs a large
// library (Qt Multimedia, Qt Pdf) is built as a module of its own, so starting
// the program does not load that library; the part asks for the module's one
// entry point when it is first needed. Modules are looked for beside the
// program, then in the build's module folder; they stay loaded.
#pragma once
#include <QtGlobal>

namespace lazy_module {
// The function `symbol` of the module `name` (the file lib<name>.so), or null
// when the module or the function is missing (logged once per module).
// Safe from any thread.
QFunctionPointer resolve(const char *name, const char *symbol);
}  // namespace lazy_module
