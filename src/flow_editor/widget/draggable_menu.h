// DraggableMenu: the palette of the basic shapes, one DraggableComponent per
// type of the policy set's basicShapeTypes in list order. Cells of a fixed
// size (55 x 30 here) fill rows left to right, 2 apart, and a new row starts
// when the width runs out, 5 below the tallest cell of the row before; a cell
// wider than the palette stands alone in its row. Each cell is padded
// 4 / 6 / 4 / 6 (left, top, right, bottom) and shows, centred, the largest box
// of its entry's aspect ratio (preview width / preview height) that fits.
// Every build makes all entries afresh (new ids, the theme's colours), so a
// theme change shows at the next build; shapes on the canvas keep theirs.
#pragma once
#include "flow_editor/shapes/menu.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <vector>

class DraggableComponent;
class FlowPolicySet;

class DraggableMenu : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSpacing = 2;
  static constexpr int kRunSpacing = 5;
  static constexpr QMargins kCellPadding{4, 6, 4, 6};

  // The entries are built in `theme`'s colours.
  explicit DraggableMenu(FlowPolicySet &policy, QWidget *parent = nullptr, const menu::Theme &theme = {});

  // The colours new entries take: the colour scheme's secondary role (fill)
  // and surface role (border and text). A theme other than the one in use
  // builds the entries again.
  void setTheme(const menu::Theme &theme);
  const menu::Theme &theme() const { return theme_; }
  // Makes every entry afresh.
  void build();

  const QStringList &types() const { return types_; }
  QList<DraggableComponent *> components() const { return components_; }
  // The preview of the type; none when this palette does not show it.
  DraggableComponent *component(const QString &type) const;

  // Cells of these sizes placed in rows within `width`.
  static std::vector<QRect> flowCells(const std::vector<QSize> &cells, int width);
  // The largest box of the aspect ratio of `preview` centred in `inner`.
  static QRectF fittedBox(const QRectF &inner, QSizeF preview);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  DraggableMenu(FlowPolicySet &policy, QStringList types, std::vector<QSize> cellSizes, QWidget *parent,
                const menu::Theme &theme);
  void resizeEvent(QResizeEvent *event) override;

private:
  void place();

  QPointer<FlowPolicySet> policy_;
  QStringList types_;
  std::vector<QSize> cellSizes_;
  menu::Theme theme_;
  QList<DraggableComponent *> components_;
};
