// The text search: a job over a snapshot of the live notes, its rows handed
// to the window's thread in batches.
#include "dataMachine/note_search.h"

#include "dataMachine/machine.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSearch, "dataMachine.search", QtWarningMsg)

namespace {
bool tagMatches(const QStringList &tags, const QString &needle) {
  return std::any_of(tags.cbegin(), tags.cend(), [&](const QString &t) { return t.toLower() == needle; });
}

// A note's layers as one lower-cased text, the layers apart (no match runs
// across two); null when the note has no text layer (it never matches).
QString loweredLayers(const std::optional<QString> &content, const QByteArray &mind, const QByteArray &flow) {
  if (!content) return {};
  return content->toLower() + QChar(0) + QString::fromUtf8(mind).toLower() + QChar(0) + QString::fromUtf8(flow).toLower();
}

bool layersMatch(const QString &lowered, const QString &needle) { return !lowered.isNull() && lowered.contains(needle); }

// Rows found are handed over at most this often while files are read.
constexpr qint64 kSearchBatchMs = 100;
}  // namespace

// What a search job hands the window's thread: every row found so far,
// sorted as the list shows them; with the last, the snapshot's indices of
// every match (for a search that extends this one's query).
struct NoteSearch::Batch {
  std::optional<QList<SearchRow>> rows;
  bool last = false;
  QStringList unreadable;
  bool folderGone = false;
  std::optional<Matches> matches;
};

void NoteSearch::stop() {
  if (!running_) return;
  token_.cancel();
  ++serial_;
  running_ = false;
}

void NoteSearch::find(const QString &query, bool isTag) {
  stop();
  query_.clear();
  if (query.isEmpty()) {
    showList(store_.state().allNoteList);
    hooks_.notify();
    return;
  }
  const QString needle = query.toLower();
  if (isTag) {
    showsLive_ = false;
    rows_.clear();
    for (const QString &id : std::as_const(store_.state().allNoteList)) {
      const ConstEntityPtr e = store_.state().entityMap.value(id);
      if (e && tagMatches(e->tags, needle)) rows_.append(rowFor(*e));
    }
    sort();
    hooks_.notify();
    return;
  }
  query_ = query;
  // The notes changed since the last search are read again; the job shares
  // the rest as they are.
  notes_.refresh(store_.state().allNoteList, [this](const QString &id) { return noteOf(id); });
  const std::shared_ptr<const SearchNotes::View> view = notes_.view();
  if (lastMatches_ && lastMatches_->notes != view) lastMatches_.reset();
  // A query that holds the last finished one's matches only among them.
  std::shared_ptr<const std::vector<int>> among;
  if (lastMatches_ && needle.contains(lastMatches_->needle))
    among = lastMatches_->matched;
  // The list still shows those matches: the same ones again are not handed back.
  const bool amongShown = among && matchesShownAt_ == places_.listRevision;
  running_ = true;
  // An edit while the search runs shows every note again, as after it.
  showsLive_ = false;
  const quint64 serial = ++serial_;
  token_ = jobs::start(
      {.pool = jobs::Pool::search, .context = this},
      [this, serial, notes = view, among, amongShown, needle, files = store_.files().snapshot(),
       texts = texts_](jobs::Job &job) {
        auto found = std::make_shared<std::vector<int>>();
        // The rows found so far in list order, then sorted newest first.
        auto rows = [&] {
          QList<SearchRow> out;
          out.reserve(qsizetype(found->size()));
          for (const int i : *found) out.append((*notes)[size_t(i)].row);
          std::stable_sort(out.begin(), out.end(),
                           [](const SearchRow &a, const SearchRow &b) { return a.updateTime > b.updateTime; });
          return out;
        };
        auto hand = [&](Batch &&batch) {
          job.post([this, serial, batch = std::make_shared<Batch>(std::move(batch))] {
            take(serial, *batch);
          });
        };
        // The records and the texts known first, then the files of the
        // notes not in memory.
        std::vector<int> toRead;
        auto consider = [&](int i) {
          const Note &n = (*notes)[size_t(i)];
          if (tagMatches(n.tags, needle) || n.row.title.toLower().contains(needle) ||
              n.row.summary.toLower().contains(needle) ||
              (n.loaded && layersMatch(loweredLayers(n.content, n.mind, n.flow), needle))) {
            found->push_back(i);
          } else if (!n.loaded && !files.unremoved.contains(n.row.id)) {
            if (const std::optional<QString> known = texts->find(n.row.id, n.serial)) {
              if (layersMatch(*known, needle)) found->push_back(i);
            } else {
              toRead.push_back(i);
            }
          }
        };
        // Among the last matches, and the notes the needle names as a tag
        // (a tag matches whole, so a longer query may match a tag anew).
        auto next = among ? among->cbegin() : std::vector<int>::const_iterator();
        for (int i = 0; i < int(notes->size()); ++i) {
          if (!(*notes)[size_t(i)].listed) continue;
          const bool matched = among && next != among->cend() && *next == i;
          if (matched) ++next;
          if (!among || matched) consider(i);
          else if (tagMatches((*notes)[size_t(i)].tags, needle)) found->push_back(i);
        }
        // The rows known show while the files are read.
        if (!toRead.empty()) hand({.rows = rows()});
        Batch batch;
        bool more = false;
        QElapsedTimer since;
        since.start();
        for (const int i : toRead) {
          if (job.isCancelled()) return;
          const Note &n = (*notes)[size_t(i)];
          // The file as the store leaves it, in the folder the search was handed.
          const NoteFileRead read = files.read(n.row.id);
          if (read.entity) {
            const Entity &e = *read.entity;
            const QString lowered = loweredLayers(e.content, e.mindMapContent, e.flowChartContent);
            texts->keep(n.row.id, n.serial, lowered);
            if (layersMatch(lowered, needle)) {
              // Kept in list order.
              found->insert(std::upper_bound(found->begin(), found->end(), i), i);
              more = true;
            }
          } else if (read.outcome != NoteFileRead::Outcome::skipped) {
            // A folder gone (moved away, removed, unreadable) ends the search.
            if (!QFileInfo(files.folder + QStringLiteral("/entity")).isReadable()) {
              batch.folderGone = true;
              batch.unreadable.clear();
              more = true;
              break;
            }
            batch.unreadable.append(n.row.id);
          }
          if (more && since.elapsed() >= kSearchBatchMs) {
            hand({.rows = rows()});
            more = false;
            since.restart();
          }
        }
        if ((more || toRead.empty()) && !(amongShown && *found == *among)) batch.rows = rows();
        if (!batch.folderGone) batch.matches = Matches{needle, notes, found};
        batch.last = true;
        hand(std::move(batch));
      });
}

std::optional<NoteSearch::Note> NoteSearch::noteOf(const QString &id) const {
  const ConstEntityPtr e = store_.state().entityMap.value(id);
  if (!e) return std::nullopt;
  Note n{.row = rowFor(*e), .tags = e->tags, .loaded = e->isContentLoaded(), .serial = store_.files().noteWriteSerial(id)};
  if (n.loaded) {
    n.content = e->content;
    n.mind = e->mindMapContent;
    n.flow = e->flowChartContent;
  }
  return n;
}

void NoteSearch::take(quint64 serial, Batch &batch) {
  if (serial != serial_ || !running_) return;
  if (batch.rows) {
    showsLive_ = false;
    // The same rows again (a longer query that matches the same notes) leave
    // the list as it is.
    if (*batch.rows != rows_) {
      rows_ = std::move(*batch.rows);
      remade();
    }
  }
  if (batch.last) {
    running_ = false;
    if (batch.matches) {
      lastMatches_ = std::move(batch.matches);
      matchesShownAt_ = places_.listRevision;
    }
    if (batch.folderGone) {
      qCWarning(lcSearch) << "the data folder cannot be read for a search:" << store_.state().localPath;
      hooks_.readFailed(QStringLiteral("数据文件夹无法读取（已移动、删除或无权限），搜索已停止，结果未包含笔记正文"));
    }
    QStringList unseen;
    for (const QString &id : std::as_const(batch.unreadable))
      if (!unreadable_.contains(id)) {
        unreadable_.insert(id);
        unseen.append(id);
      }
    if (!unseen.isEmpty()) {
      qCWarning(lcSearch) << "note files that cannot be read for a search:" << unseen;
      hooks_.readFailed(QStringLiteral("%1 篇笔记的文件无法读取（缺失、损坏或过大），搜索未包含其正文").arg(unseen.size()));
    }
  }
  hooks_.notify();
}


void NoteSearch::restart() {
  // Its rows never mix two folders.
  if (running_ && !query_.isEmpty()) find(QString(query_));
}
