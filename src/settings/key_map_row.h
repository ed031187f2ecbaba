// One 420 x 44 line of the shortcut list: the header (an empty icon place and
// the column captions) or one entry (its tinted icon, its name and the text
// " : key | md " in its colours). The line paints itself: no child widgets.
// Fixed colours (the red, orange and light-blue entries, the blue keys) stay
// in every theme; setMainColor() recolours the rest.
#pragma once
#include "utils/tool_list.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <optional>


class KeyMapRow : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 44;
  // The key and markdown texts' blue.
  static QColor keyColor() { return QColor(33, 150, 243); }
  // The entry's own colour for a type, none for the main text colour.
  static std::optional<QColor> fixedColor(const QString &type);

  // The header line.
  explicit KeyMapRow(const QColor &mainColor, QWidget *parent = nullptr);
  // One entry's line.
  KeyMapRow(const tools::ToolEntry &entry, const QColor &mainColor, QWidget *parent = nullptr);

  bool isHeader() const { return header_; }
  const tools::ToolEntry &entry() const { return entry_; }
  // The colour of the entry's icon and name.
  QColor color() const;
  // The texts of the line in order (the header's captions; an entry's name and the rest as one text).
  QStringList texts() const;
  // The entry's icon in its colour (null for the header).
  QPixmap icon() const;

  void setMainColor(const QColor &color);
  void setLineColor(const QColor &color);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  struct Segment {
    QString text;
    // The main text colour when none.
    std::optional<QColor> color;
  };
  QList<Segment> segments() const;

  bool header_ = false;
  tools::ToolEntry entry_;
  QColor main_;
  QColor line_;
  QFont font_;
};
