// OutlineModel: the outline list that the controller holds while the side
// column is open, as a list model for the outline view: one row per heading,
// in list order, with what the row shows. Level L (clamped to 1..6) is
// indented 8 × L, drawn at the font size 18 − L, in the surface colour for
// levels 1 to 3 and in the onSurface colour below. The rows are replaced only
// when the list itself changed, so a notification that leaves it alone costs
// no reset. Qt Core only.
#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

class OutlineModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role {
    IdRole = Qt::UserRole + 1,  // the heading's node id
    LevelRole,                  // 1..6
    IndentRole,                 // left padding in pixels
    FontSizeRole,               // pixel size of the text
    OnSurfaceRole,              // true: the onSurface colour, else the surface colour
  };
  static constexpr int kIndentStep = 8;

  explicit OutlineModel(QObject *parent = nullptr);

  // The controller's list ({"indent", "text", "id"} per heading).
  void setEntries(const QList<QVariantMap> &entries);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  // The heading id of `row`; "" outside the list.
  QString idAt(int row) const;
  static int indentOf(int level) { return kIndentStep * level; }
  static int fontSizeOf(int level) { return 18 - level; }

private:
  struct Row {
    QString text;
    QString id;
    int level = 1;
  };
  QList<QVariantMap> source_;
  QList<Row> rows_;
};
