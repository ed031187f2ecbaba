// korvane-page --key-names: reads key press lines "[MOD+]...Key_NAME" from
// standard input and prints, one per line, the name the note page gives that
// key press (with the text a US keyboard types).
// korvane-page --shortcuts: prints the shortcut table, one "KEY NAME<tab>command"
// line per entry in table order, then one JSON line per tool-list entry.
#pragma once

// Exit 0; 2 for a line that is not a key press (named on stderr).
int printKeyNames();
int printShortcuts();
