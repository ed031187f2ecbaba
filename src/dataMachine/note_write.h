// What an edit of a note changed, as told to the store's one note writer
// (NoteMachine::writeNote): it decides what is brought up to date besides the
// note file.
#pragma once

enum class NoteWrite {
  text,      // the text layer: content and summary
  title,     // the title or another field of the list row (tags)
  layer,     // strokes, a diagram layer, the layer on top, the background
  geometry,  // the canvas size (height, width)
};
