// What the style bar tests of both diagram layers share: choosing an item of
// a bar's drop-down box as a user does.
#pragma once
#include "flow_editor/widget/style_bar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

// Opens the box and clicks the item shown as "  TEXT", as a user does.
inline void pick(QComboBox *box, const QString &text) {
  const int i = box->findText(StyleBar::itemText(text));
  ASSERT_GE(i, 0) << text.toStdString();
  box->showPopup();
  QAbstractItemView *view = box->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 30000));
  view->scrollTo(view->model()->index(i, 0));
  const QRect item = view->visualRect(view->model()->index(i, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->viewport()->width() / 2, item.center().y()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 30000));
}
