/*
 * Serves the outline's entries to a view as flat rows. setEntries turns the loosely typed maps
 * into rows once, and data() answers from those, deriving indent, font size and colour choice from
 * the level alone.
 */
#include "editor/outline_model.h"

#include <algorithm>

OutlineModel::OutlineModel(QObject *parent) : QAbstractListModel(parent) {}

void OutlineModel::setEntries(const QList<QVariantMap> &entries) {
  // The controller hands the same shared list on every notification.
  if (entries == source_) return;
  beginResetModel();
  source_ = entries;
  // Levels are clamped as rows are built, so a map without "indent" reads as 0 and becomes level
  // 1.
  rows_.clear();
  rows_.reserve(entries.size());
  for (const QVariantMap &e : entries)
    rows_.append({.text = e.value(QStringLiteral("text")).toString(),
                  .id = e.value(QStringLiteral("id")).toString(),
                  .level = std::clamp(e.value(QStringLiteral("indent")).toInt(), 1, 6)});
  endResetModel();
}

int OutlineModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant OutlineModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const Row &r = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return r.text;
    case IdRole:
      return r.id;
    case LevelRole:
      return r.level;
    case IndentRole:
      return indentOf(r.level);
    case FontSizeRole:
      return fontSizeOf(r.level);
    case OnSurfaceRole:
      // True for levels 4 to 6.
      return r.level > 3;
    default:
      return {};
  }
}

// An out-of-range row gives an empty id, which outline::selectTitle refuses.
QString OutlineModel::idAt(int row) const { return row >= 0 && row < rows_.size() ? rows_[row].id : QString(); }
