// One program per data folder: an advisory lock (flock) on the data folder
// itself, taken before anything reads or writes the folder and held while
// the process runs. The system lets it go when the process ends, a kill
// included, and nothing is written into the folder for it. A second program
// or developer tool on the same folder is told the folder is in use and stops
// before it touches anything.
#pragma once
#include <QString>

namespace folder_lock {

struct Result {
  enum class Outcome {
    held,         // this process holds the folder's lock
    inUse,        // another program holds it
    unavailable,  // the folder cannot be opened or locked here (why says so)
  };
  Outcome outcome = Outcome::unavailable;
  QString folder;  // as it was locked: absolute, links resolved
  QString why;     // for the log (unavailable)
};

// Takes the lock of the folder (made when missing) for the rest of the
// process. Held already: held at once. A lock this process held on another
// folder is let go once the new one is held.
Result hold(const QString &folder);
// The folder whose lock this process holds ("" for none).
QString heldFolder();
// Lets the held lock go.
void release();
// The sentence for the user when the folder is in use.
QString inUseMessage(const QString &folder);

}  // namespace folder_lock
