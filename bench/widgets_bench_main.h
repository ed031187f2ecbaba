// The main of the benchmarks that need a QApplication: offscreen unless a
// platform is set, in a temporary HOME, then every benchmark the command
// line selects.
#pragma once
#include "bench_main.h"

#include <QApplication>

inline int runWidgetBenchmarks(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return runBenchmarks<QApplication>(argc, argv);
}
