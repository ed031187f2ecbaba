// The drawing layer of a note whose long stroke list is still being read when
// the page shows: what the user draws meanwhile is kept.
#include "note_page_fixture.h"

#include "base/job.h"
#include "drawing_board/drawing_controller.h"

#include <atomic>

namespace {
// A simple-pen record of n points, as the program stores it.
QString longRecord(int n) {
  QString path = QStringLiteral("[");
  for (int i = 0; i < n; ++i)
    path += QStringLiteral("%1{\\\"x\\\":%2.25,\\\"y\\\":%3.5}")
                .arg(i ? QLatin1StringView(",") : QLatin1StringView())
                .arg(i % 3000)
                .arg(i / 3000);
  return QStringLiteral(R"({"paintType":"simpleLine","startPoint":{"x":0.0,"y":0.0},"endPoint":{"x":0.0,"y":0.0},"path":")") +
         path + QStringLiteral(R"(]","color":"4278190080","thickness":1.6,"xLeft":0.0,"xRight":3000.0,"yTop":0.0,"yBottom":30.0})");
}

// Keeps every thread of the note-read pool busy until released, so a read
// queued meanwhile is still under way.
class ReadPoolHold {
public:
  ReadPoolHold() {
    for (int i = 0; i < 8; ++i)
      jobs::start({.pool = jobs::Pool::noteRead}, [held = held_](jobs::Job &) {
        while (held->load()) QThread::msleep(2);
      });
  }
  ~ReadPoolHold() { release(); }
  void release() { held_->store(false); }

private:
  std::shared_ptr<std::atomic_bool> held_ = std::make_shared<std::atomic_bool>(true);
};

class PageDrawingReadTest : public NotePageTest {};
}  // namespace

TEST_F(PageDrawingReadTest, AStrokeDrawnWhileTheStrokesAreReadIsKept) {
  Entity note = entity(QStringLiteral("long"), QStringLiteral("长笔画"));
  const QStringList stored{longRecord(60000)};
  ASSERT_TRUE(DrawingController::isLongList(stored));
  note.update({.mode = QStringLiteral("PAINT"), .paint = stored});
  ReadPoolHold hold;
  open({note}, note.id);
  ASSERT_EQ(em->layers().mode, EditorLayer::paint);
  DrawingController *drawing = em->note().drawingController.get();
  ASSERT_TRUE(drawing->isLoading());

  QWidget *vp = viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, at({100, 300}));
  for (int x = 104; x <= 240; x += 4) QTest::mouseMove(vp, at({double(x), 300 + x / 8.0}));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, at({240, 330}));
  ASSERT_TRUE(drawing->isLoading());
  ASSERT_EQ(drawing->getHistoryData().size(), 2);
  EXPECT_EQ(drawing->getHistoryData().first(), stored.first());
  const QString drawn = drawing->getHistoryData().last();
  EXPECT_TRUE(em->isPaintEdited());

  hold.release();
  ASSERT_TRUE(waitFor([&] { return !drawing->isLoading(); }, 30000));
  EXPECT_EQ(drawing->getHistoryData(), stored + QStringList{drawn});
  ASSERT_EQ(drawing->historyData().size(), 2u);
  EXPECT_EQ(drawing->historyData()[0].path.size(), 60000u);
  EXPECT_EQ(drawing->historyRender().size(), 2u);
}
