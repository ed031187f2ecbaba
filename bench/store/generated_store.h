// A generated data folder for benchmarks: `notes` note files (a tree of
// top-level notes with 99 children each) and their index, written into the
// current data folder; and the main of a console benchmark over it.
#pragma once
#include "../temp_home.h"
#include "base/file.h"
#include "dataMachine/machine_testing.h"
#include "dataMachine/machine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace bench_store {

inline void generate(int notes) {
  QDir().mkpath(file::localFile("entity"));
  QList<EntityPtr> all;
  all.reserve(notes);
  EntityPtr top;
  for (int i = 0; i < notes; ++i) {
    const bool isTop = i % 100 == 0;
    auto e = std::make_shared<Entity>(QStringLiteral("2.7.0"),
                                      Entity::NewArgs{.parent = isTop ? QString() : top->id,
                                                      .title = QStringLiteral("笔记 %1 meeting notes").arg(i)});
    e->update({.content = QStringLiteral("第 %1 篇笔记的正文，包含一些文字和 **markdown** 格式。\n\n- item\n- item\n\n").arg(i).repeated(4),
               .tags = i % 7 == 0 ? QStringList{"work"} : QStringList{},
               .updateTime = 1700000000000LL + i});
    if (isTop) top = e;
    else top->children << e->id;
    all << e;
  }
  store_testing::writeStore(all, {{"curEntity", all.first()->id.toStdString()}});
}

// The main of a console benchmark: the benchmarks run over `notes`
// generated notes in a temporary data folder and HOME.
inline int runOverGeneratedStore(int argc, char **argv, int notes) {
  const auto home = useTemporaryHome();
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  file::useDataFolder(dir.path());
  generate(notes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_store
