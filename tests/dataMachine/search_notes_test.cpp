// The table text searches read: kept between searches, changed note by note,
// views that stay as they were handed out.
#include "dataMachine/search_notes.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {
class SearchNotesTest : public ::testing::Test {
protected:
  // The store's records: id to title; reads counts the notes read from them.
  QHash<QString, QString> records;
  int reads = 0;
  SearchNotes::NoteOf noteOf = [this](const QString &id) -> std::optional<SearchNote> {
    ++reads;
    if (!records.contains(id)) return std::nullopt;
    SearchNote n;
    n.row = {id, records.value(id), {}, false, 0};
    return n;
  };
  SearchNotes table;

  // The listed notes of a view: id to title.
  static QHash<QString, QString> listed(const SearchNotes::View &view) {
    QHash<QString, QString> out;
    for (size_t i = 0; i < view.size(); ++i)
      if (view[i].listed) out.insert(view[i].row.id, view[i].row.title);
    return out;
  }
  static QStringList ids(int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QStringLiteral("n%1").arg(i);
    return out;
  }
};
}  // namespace

TEST_F(SearchNotesTest, BuiltOnceThenReadNoteByNote) {
  QStringList live = ids(600);  // more than two chunks
  for (const QString &id : live) records.insert(id, "t-" + id);
  records.remove("n5");  // listed without a record: left out
  table.refresh(live, noteOf);
  EXPECT_EQ(reads, 600);
  const auto first = table.view();
  EXPECT_EQ(listed(*first).size(), 599);
  EXPECT_FALSE(listed(*first).contains("n5"));

  // Nothing changed: no note read, the same view.
  reads = 0;
  table.refresh(live, noteOf);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(table.view(), first);

  // A changed record is read again; the view handed out keeps what it had.
  records["n300"] = "changed";
  table.changed("n300");
  table.refresh(live, noteOf);
  EXPECT_EQ(reads, 1);
  const auto second = table.view();
  EXPECT_NE(second, first);
  EXPECT_EQ(listed(*second).value("n300"), "changed");
  EXPECT_EQ(listed(*first).value("n300"), "t-n300");
  // Only the changed note's chunk was copied.
  EXPECT_EQ(&(*second)[0], &(*first)[0]);
  EXPECT_NE(&(*second)[300], &(*first)[300]);

  // A record gone leaves the table.
  records.remove("n7");
  table.changed("n7");
  table.refresh(live, noteOf);
  EXPECT_FALSE(listed(*table.view()).contains("n7"));
}

TEST_F(SearchNotesTest, AChangedListAddsAndDropsMembers) {
  QStringList live = ids(10);
  for (const QString &id : ids(12)) records.insert(id, "t-" + id);
  table.refresh(live, noteOf);
  const auto before = table.view();
  // A change of the store's list (detached from the table's copy).
  live.removeAll("n2");
  live.prepend("n11");
  live.append("n10");
  reads = 0;
  table.refresh(live, noteOf);
  EXPECT_EQ(reads, 2);  // only the new members
  QHash<QString, QString> now = listed(*table.view());
  EXPECT_EQ(now.size(), 11);
  EXPECT_FALSE(now.contains("n2"));
  EXPECT_TRUE(now.contains("n10") && now.contains("n11"));
  EXPECT_EQ(listed(*before).size(), 10);
  EXPECT_TRUE(listed(*before).contains("n2"));
  // A note changed while not a member, then listed again, is read as it is then.
  records["n2"] = "back";
  table.changed("n2");
  live.append("n2");
  table.refresh(live, noteOf);
  EXPECT_EQ(listed(*table.view()).value("n2"), "back");

  // Another store: built anew.
  table.reset();
  EXPECT_FALSE(table.isBuilt());
  reads = 0;
  table.refresh(ids(3), noteOf);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(listed(*table.view()).size(), 3);
}
