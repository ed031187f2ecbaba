// korvane-store's batch export and import: the program's own runs, without dialogs.
//   export OUT.zip [--txt]      the live tree as OUT.zip; prints its entry names read
//                               back, then "notes: N" and "files: M"
//   import-dir FOLDER           a folder walk; prints ID<TAB>PARENT<TAB>TITLE per note
//   import-files FILE...        each file a top-level note; the same output
// The imports print "resources: N" last and each skipped entry on stderr as
// "skipped PATH: REASON". A failure exits 1 with the reason (an export then
// leaves no OUT.zip).
#pragma once
#include <QStringList>
#include <optional>

class NoteMachine;

namespace transfer_command {
// None when the command is not one of these.
std::optional<int> run(NoteMachine &machine, const QString &command, QStringList args);
}  // namespace transfer_command
