// korvane-page's media block actions, the media entries of its "blocks" and
// the wait for media before the shot and the JSON line.
//   --block N ACTION [ARG]   on block node N (from 0, in the order of
//                            "blocks"), scrolled into view and clicked first
//                            when it is not selected (a video once it paused
//                            after its first second):
//     resize DX              the resize handle dragged DX px (moves at most
//                            4 px apart)
//     align l|c|r            the left, centre or right button
//     play, pause            a video's or an audio card's play or pause control
//     save                   the save-as (or copy-link) button
//     local                  "本地" of an empty picture block (--open-file answers)
//     network TEXT           "网络", TEXT typed into the link dialog, "确定"
//     record, stop, pause-record, resume-record   the recorder's buttons
// Entries: {"kind": "image"|"video"|"empty"|"file"|"audio"|"recorder",
// "state": "shown"|"missing"|"syncing", and by kind "caption", "size" [w,h]
// shown, "align" ("l", "c", "r"), "name", "sizeText", "playing", "position"
// (ms), "frame" [w,h] of the video (0 until known)}.
#pragma once
#include "base/json_util.h"

#include <QStringList>
#include <optional>

class DocumentNode;
class RichEditor;

namespace media_actions {
// How many parts "N ACTION [ARG]" has once `parts` holds its first ones.
int partCount(const QStringList &parts);
// Checks "N ACTION [ARG]"; the error names what is wrong.
std::optional<QString> check(const QStringList &parts);
// Runs one action on the editor's block nodes (`blocks` in document order);
// the error names what was missing (exit 2).
std::optional<QString> run(RichEditor &editor, const QStringList &parts);
// Fills a media node's entry; false for other nodes.
bool describe(RichEditor &editor, const DocumentNode &node, OJson &entry);
// Makes the views of all block nodes, then runs the event loop until no
// block fetches or decodes a picture and every video paused after its first
// second or failed; false when that took longer than `ms`.
bool waitForMedia(RichEditor &editor, int ms);
}  // namespace media_actions
