// The main of a benchmark program: an application object of type App made in
// a temporary HOME, then every benchmark the command line selects.
#pragma once
#include "base/allocator.h"
#include "temp_home.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

template <class App = QCoreApplication> int runBenchmarks(int argc, char **argv) {
  allocator::keepFreedMemory();
  const auto home = useTemporaryHome();
  App app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
