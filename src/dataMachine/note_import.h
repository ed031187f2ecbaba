// Notes made of markdown or text files (an import): the content a file's
// bytes give, the height such a note needs, one file made a note of the
// store, and a batch import's note files written on any thread.
#pragma once

#include "dataMachine/entity.h"

#include <QByteArray>
#include <QString>

class NoteMachine;

namespace note_import {

// The content a file's bytes give (any thread).
QString importContent(const QByteArray &bytes);
// The height a note needs for that content; 0 when its own will do.
int isHeightNeedUpdate(const Entity &entity, const QString &content);
// A new note of an imported file (any thread): its title, its content and
// the height that content needs.
Entity newNote(const QString &version, const QString &parent, const QString &title, const QString &content);
// A new note's content replaced before the store takes it (a batch import
// rewrites its links to the files it copied).
void replaceContent(Entity &note, const QString &content);
// Makes a note of a markdown or text file in the store
// (NoteMachine::addImportedNote); the new id, or "" on failure.
QString importFile(NoteMachine &store, const QString &path, const QString &parentId = QString());
// For a batch import: a new note's file written on any thread, not flushed
// to disk one by one (the run flushes once at its end); throws
// file::FileError.
void writeImportedNoteFile(const Entity &e, const QString &dataFolder, qint64 limit);

}  // namespace note_import
