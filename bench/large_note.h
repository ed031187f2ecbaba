// Large notes for the reading benchmarks: a temporary data folder holding one
// note file, and the process's resident memory around a measured step.
#pragma once
#include "base/file.h"
#include "dataMachine/entity.h"
#include "dataMachine/machine_testing.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace large_note {

// kB of a "Vm..." line of /proc/self/status.
inline double statusKb(const char *field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray &line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
  return 0;
}

// Peak resident memory of a step, as a multiple of the note file's size:
// start() before it, ratio() after.
class PeakMemory {
public:
  void start() {
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly)) reset.write("5");
    base_ = statusKb("VmRSS:");
  }
  double ratio(qint64 fileBytes) const { return (statusKb("VmHWM:") - base_) * 1024.0 / double(fileBytes); }

private:
  double base_ = 0;
};

// A data folder for the process with one note file written by fill().
struct Folder {
  QTemporaryDir dir;
  QString id;
  qint64 bytes = 0;

  template <typename Fill>
  explicit Folder(Fill fill) {
    file::useDataFolder(dir.path());
    file::checkDir(QStringLiteral("entity"));
    Entity e(QStringLiteral("2.7.0"), {.title = QStringLiteral("large")});
    fill(e);
    store_testing::writeNoteFile(e);
    id = e.id;
    bytes = QFile(file::localFile(e.filePath())).size();
  }
};

// Times read() of the folder's note, and reports its pace and the peak of
// resident memory it took; check(result) says whether it read what it should.
template <typename Read, typename Check>
void readBenchmark(benchmark::State &state, const Folder &note, Read read, Check check) {
  double peak = 0;
  for (auto _ : state) {
    PeakMemory memory;
    memory.start();
    {
      const auto result = read();
      if (!check(result)) state.SkipWithError("the note was not read");
      peak = std::max(peak, memory.ratio(note.bytes));
    }
  }
  state.SetBytesProcessed(qint64(state.iterations()) * note.bytes);
  state.counters["fileMB"] = double(note.bytes) / 1e6;
  state.counters["peakRSS/file"] = peak;
}

}  // namespace large_note
