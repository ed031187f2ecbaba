// The centre column of the main window: the search band over the flat list of
// the store's search list. The list is a QListView over NoteListModel with
// uniform 76-pixel rows painted by NoteRowDelegate (no widget per row); only
// the open note's row carries the menu button.
#pragma once
#include "dataMachine/search_row.h"
#include "ui_kit/app_context.h"
#include "widgets/animated_column.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QFont>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class HomeActions;
class AppBarSearch;
class QLabel;
class RefreshPacer;

namespace note_list {
// The time label of a row: "刚刚", seconds, minutes, two-line hours, days,
// two-line months, or the local date y.m.d beyond 360 days. Safe for any
// updateTime (0, future, the extremes of 64 bits).
QString toTime(qint64 updateTime, qint64 now);
// The current time in milliseconds; tests replace it.
std::function<qint64()> &clock();
// A label as painted in a column of the given width: its own lines, each
// broken after a dot where it does not fit (after the last character that
// fits when it has no dot), in the given font made smaller (not below 8 px)
// until the widest line fits.
struct FittedLabel {
  QStringList lines;
  QFont font;
};
FittedLabel fitTimeLabel(const QString &label, const QFont &font, int width);
}  // namespace note_list

// Rows of the store's search list, with the open note and the lock of secret
// summaries. A hash from note id to row is kept in step with the rows, so the
// changes of named notes touch their rows alone (placeRows: rows updated in
// place, one row moved, or the rows put in the list's order by one layout
// change, however many notes a sync's changes name). refresh()
// compares every row: it updates rows in place when the ids and their order
// are unchanged, moves the row when one note went to the top, removes the
// rows that left a narrowed list (in a few runs), and resets otherwise.
class NoteListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { IdRole = Qt::UserRole + 1, TitleRole, SummaryRole, SecretRole, TimeRole, OpenRole };
  using Row = SearchRow;
  explicit NoteListModel(QObject *parent = nullptr);

  void refresh(const QList<SearchRow> &searchList, const QString &openId, bool masked);
  // One note's record changed: its row, found by id, takes its entry of the
  // search list. False when the list is no longer in step with the rows (the
  // caller then refreshes every row); a note without a row is no change.
  bool refreshRow(const QList<SearchRow> &searchList, const QString &id);
  // The rows of the named notes follow the list, where listRow (the row of
  // an id in the list, -1 for none) places them: updated, moved, added or
  // removed; every other row stays as it is, as the list kept it. False,
  // with nothing changed, when the rows cannot be in step with the list so
  // (the caller then refreshes every row).
  bool placeRows(const QList<SearchRow> &searchList, const QSet<QString> &ids,
                 const std::function<int(const QString &)> &listRow);
  // The open note and the lock: only the rows whose look changes.
  void setLook(const QString &openId, bool masked);
  // The row of a note, -1 when it is not listed.
  int rowOf(const QString &id) const;
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  const Row &row(int i) const { return rows_[size_t(i)]; }
  const QString &openId() const { return openId_; }
  bool masked() const { return masked_; }
  // The summary as shown: masked for secret notes while the lock is on,
  // character references read as their characters.
  QString shownSummary(int i) const;
  // The title as shown: "未命名" for an empty title.
  QString shownTitle(int i) const;

private:
  // Removes the rows searchList does not hold when it holds the rest in
  // their order, in a few runs; false, with nothing changed, otherwise.
  bool removeDropped(const QList<SearchRow> &searchList);
  // Brings rowIndex_ up to date for rows from..to.
  void reindex(int from, int to);
  std::vector<Row> rows_;
  // Each listed note's row when last placed, and its time there: a row
  // shifted since by others' moves is found again among the rows of its
  // time (the list is newest first), else the index is made again.
  struct Place {
    int row;
    qint64 time;
  };
  mutable QHash<QString, Place> rowIndex_;
  QString openId_;
  bool masked_ = true;
};

class NoteRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 76, kRowWidth = 232, kBar = 4, kTime = 32, kContent = 196;
  explicit NoteRowDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}

  struct Look {
    QColor highlight, title, summary, time;
    QFont titleFont, summaryFont, timeFont;
  };
  void setLook(const Look &look) {
    look_ = look;
    fitted_.clear();
    laid_.clear();
    pictures_.clear();
  }
  const Look &look() const { return look_; }

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {kRowWidth, kRowHeight}; }
  // The menu button of the open row, relative to the row's top-left corner.
  static QRect menuButtonRect();
  // The content column (a click there opens the note).
  static QRect contentRect();

private:
  // The time label fitted to its column, remembered per label.
  const note_list::FittedLabel &fittedTime(const QString &label, int width) const;
  struct Fitted {
    int width;
    note_list::FittedLabel label;
  };
  // A row's title (cut at its box) and the summary's lines that fit, laid
  // out once per text and look: a paint draws them without shaping again.
  struct Laid {
    QTextLayout title, summary;
    int lines = 0;
  };
  const Laid &laidOut(const QString &title, const QString &summary) const;
  // Draws a row's time, title, summary and (open) menu button into r.
  void paintRow(QPainter *p, const QRect &r, bool open, const QString &label, const Laid &laid) const;
  Look look_;
  mutable QHash<QString, Fitted> fitted_;
  mutable QHash<QString, std::shared_ptr<Laid>> laid_;
  // The rows as drawn, by what they show (open, size, time label, texts).
  mutable QHash<QString, QPixmap> pictures_;
};

class ListDrawer : public QListView {
  Q_OBJECT
public:
  // How often the visible time labels are painted again (60 s; tests shorten it).
  static int &labelRefreshMs();
  ListDrawer(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);
  NoteListModel *listModel() const { return model_; }
  NoteRowDelegate *rowDelegate() const { return delegate_; }
  // Brings the rows up to date with the store (coalesced through scheduleRefresh,
  // paced by a RefreshPacer during a sync run).
  void refresh();
  void scheduleRefresh();
  void applyTheme();
  // Clicks a row's content column, as the mouse does.
  void openRow(int row);
  // The menu of the open row as data: (value, caption) in order.
  QList<QPair<QString, QString>> menuItems(const QString &id) const;
  void runMenu(const QString &id, const QString &value);
  QLabel *emptyLabel() const { return empty_; }

protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  // Rows have one fixed size: a changed row is repainted, never laid out again.
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = {}) override;

private:
  void showMenu(int row);

  AppContext context_;
  QPointer<HomeActions> actions_;
  NoteListModel *model_ = nullptr;
  NoteRowDelegate *delegate_ = nullptr;
  QLabel *empty_ = nullptr;
  RefreshPacer *pacer_ = nullptr;
  // What the store said changed since the last update: every row, or some notes' rows.
  bool pendingAll_ = true;
  QSet<QString> pendingIds_;
  // The store's search list as last shown as a whole (its revision).
  quint64 listRevision_ = 0;
  void applyPending();
  QPersistentModelIndex pressed_;
};

// The search band: 232 x 42, the search field over the store's shared
// controller with the list filter's caption as hint; a window-drag area.
class SearchBarController : public QWidget {
  Q_OBJECT
public:
  SearchBarController(const AppContext &context, std::function<void(const QString &)> onChange,
                      QWidget *parent = nullptr);
  AppBarSearch *field() const { return field_; }
  // "搜索笔记" in place of "所有笔记", otherwise the filter's caption.
  static QString hintFor(const QString &foldText);
  void refresh();

private:
  AppContext context_;
  AppBarSearch *field_ = nullptr;
};

// The centre column: 233 wide while the store's "bar" is 2, 0 (and empty)
// while it is 1; the width animates 300 ms between them.
class CenterSide : public AnimatedColumn {
  Q_OBJECT
public:
  static constexpr int kWidth = 233;
  CenterSide(const AppContext &context, HomeActions *actions, QWidget *parent = nullptr);

  // The change callback of the search field.
  void valueChange(const QString &text);
  // Brings the column up to date with the store (after every notification).
  void refresh();
  SearchBarController *searchBar() const { return band_; }
  ListDrawer *list() const { return list_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void build(bool open);

  AppContext context_;
  QPointer<HomeActions> actions_;
  SearchBarController *band_ = nullptr;
  ListDrawer *list_ = nullptr;
};
