// What the benchmarks of the shell share: the running shell over the
// generated store, its home window, and the steps they repeat.
#pragma once
#include <QString>
#include <benchmark/benchmark.h>

class AppRoot;
class HomePage;

extern AppRoot *app;
extern HomePage *home;

// Runs the event loop a few rounds (what a frame would).
void settle();
// A route pushed until its page is built and the window painted; the pop
// back is not timed.
void pageShown(benchmark::State &state, const QString &route);
