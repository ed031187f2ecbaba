// The note cipher: encrypting and decrypting a 1 MB text (UTF-8 and Base64
// included), the upload and download conversions of a 10,000-paragraph note,
// and the decryption retry over a generated store of 10,000 notes without a
// marker (its total time, the note files it wrote and the longest stretch the
// event loop waited for it).
#include "../store/generated_store.h"
#include "dataMachine/note_services.h"
#include "base/file.h"
#include "dataMachine/machine.h"
#include "dataMachine/machine_testing.h"
#include "web/encrypt_data.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {
constexpr int kNotes = 10000;
constexpr int kParagraphs = 10000;
const QString kKey = EncryptData::generateMD5("secret1");

// About 1 MB of UTF-8: Chinese and ASCII mixed.
QString megabyteText() {
  QString t;
  const QString line = QStringLiteral("第一段：会议纪要 meeting notes, 2026 年 12 月。\n");
  while (t.toUtf8().size() < (1 << 20)) t += line.repeated(256);
  return t;
}

// kParagraphs paragraphs of 103 UTF-8 bytes each, cut by blank lines: 1 MB.
QString longNote() {
  QStringList paragraphs;
  for (int i = 0; i < kParagraphs; ++i) {
    QString p = QStringLiteral("第 %1 段 paragraph text with **bold** words, 以及一些中文内容。").arg(i);
    while (p.toUtf8().size() < 103) p += QLatin1Char('.');
    paragraphs << p;
  }
  return paragraphs.join(QStringLiteral("\n\n"));
}

void BM_EncryptMegabyte(benchmark::State &state) {
  const QString text = megabyteText();
  for (auto _ : state) benchmark::DoNotOptimize(EncryptData::encryptAES(text, kKey));
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void BM_DecryptMegabyte(benchmark::State &state) {
  const QString text = megabyteText();
  const QString cipher = EncryptData::encryptAES(text, kKey);
  for (auto _ : state) benchmark::DoNotOptimize(EncryptData::decryptAES(cipher, kKey));
  state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}

void BM_ConvertContent(benchmark::State &state) {
  const NoteCipher c(kKey, Deployment::defaultCounterBlock());
  const QString note = longNote();
  for (auto _ : state) benchmark::DoNotOptimize(c.convertContent(note));
  state.counters["bytes"] = double(note.toUtf8().size());
}

void BM_ConvertContentToString(benchmark::State &state) {
  const NoteCipher c(kKey, Deployment::defaultCounterBlock());
  const QString note = longNote();
  const ParagraphItems items = c.convertContent(note);
  for (auto _ : state) {
    const QString back = c.convertContentToString(items);
    if (back.size() != note.size()) state.SkipWithError("the content did not come back");
  }
}

// Modification times of the note files, to tell which the retry wrote.
QHash<QString, qint64> noteStamps() {
  QHash<QString, qint64> out;
  QDirIterator it(file::localFile("entity"), {"*.json"}, QDir::Files);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    out.insert(fi.fileName(), fi.lastModified().toMSecsSinceEpoch() * 1000000 + fi.size());
  }
  return out;
}

void BM_RetryWithoutMarkers(benchmark::State &state) {
  NoteServices::Owned mOwned = NoteServices::make(NoteMachine::Options{.startInit = false});
  NoteMachine &m = *mOwned;
  m.init();
  // As the account page does: the password is set (the index saved), then the retry runs.
  NoteServices::of(m).sync().setMd5key(QStringLiteral("secret1"));
  if (m.state().allNoteList.size() != kNotes) state.SkipWithError("store not loaded");
  const QHash<QString, qint64> before = noteStamps();
  qint64 longest = 0;
  for (auto _ : state) {
    bool done = false;
    // A zero timer measures how long the event loop waits between turns.
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    tick.start();
    NoteServices::of(m).sync().checkAllNoteDecrypt([&](const QStringList &) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    longest = std::max(longest, gap.elapsed());
  }
  const QHash<QString, qint64> after = noteStamps();
  int written = 0;
  for (auto it = after.cbegin(); it != after.cend(); ++it) written += before.value(it.key()) != it.value();
  state.counters["notes_written"] = written;
  state.counters["longest_stretch_ms"] = double(longest);
}
}  // namespace

BENCHMARK(BM_EncryptMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptMegabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertContent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertContentToString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetryWithoutMarkers)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) { return bench_store::runOverGeneratedStore(argc, argv, kNotes); }
