// The colour dialog's palette, the card's choices and answers, and the
// dialog service that shows it.
#include "ui_kit/color_dialog.h"
#include "ui_kit/circle_color_dialog.h"
#include "ui_kit/color_palette.h"
#include "ui_kit/color_swatch.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/small_outline_btn.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {
// fromRgba keeps the alpha byte, whereas building a QColor directly from such a number ignores it.
// The tests below find red and blue as main colours and kBlue700 as blue's shade "700".
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kBlue = QColor::fromRgba(0xFF2196F3);
const QColor kBlue700 = QColor::fromRgba(0xFF1976D2);

// Returns the position in mainColors(), or -1 for an unknown name. Most callers use the result as
// an index at once, so the name must exist; in the table of cases below a misspelt one would
// instead read as "no swatch".
int swatchNamed(const QString &name) {
  const QList<color_palette::Swatch> &all = color_palette::mainColors();
  for (int i = 0; i < all.size(); ++i)
    if (all[i].name == name) return i;
  return -1;
}

// Compares the 32-bit values, because QColor's own comparison also looks at the colour model and
// at 16-bit components. Returns the first match or null, and callers that click the result need a
// colour the card really shows.
ColorSwatch *swatchOfColor(const QList<ColorSwatch *> &list, const QColor &c) {
  for (ColorSwatch *s : list)
    if (s->color().rgba() == c.rgba()) return s;
  return nullptr;
}

// open() may be called again within a test: the new card replaces the old one, while answers keeps
// collecting across both.
struct Card : ::testing::Test {
  std::unique_ptr<ColorDialog> card;
  QList<std::optional<QColor>> answers;
  void open(std::optional<QColor> start) {
    card = std::make_unique<ColorDialog>(start, ColorDialog::Colors{Qt::white, kBlue});
    QObject::connect(card.get(), &ColorDialog::answered, [this](std::optional<QColor> c) { answers << c; });
    card->show();
  }
  // Names the marked swatches, main colours before shades, so a main colour and its equal shade
  // appear as two entries.
  QStringList marked() const {
    QStringList out;
    for (const auto *list : {&card->mainSwatches(), &card->shadeSwatches()})
      for (ColorSwatch *s : *list)
        if (s->isMarked()) out << s->accessibleName();
    return out;
  }
};
}  // namespace

TEST(ColorPalette, MainColoursAndShades) {
  const QList<color_palette::Swatch> &all = color_palette::mainColors();
  // Black and white come first, then the 22 names listed below, which is why those are looked up
  // at i + 2.
  ASSERT_EQ(all.size(), 24);
  EXPECT_EQ(all[0].main.rgba(), 0xFF000000u);
  EXPECT_EQ(all[1].main.rgba(), 0xFFFFFFFFu);
  EXPECT_EQ(all[0].shades.size(), 10);
  EXPECT_EQ(all[1].shades[8].color.rgba(), 0xFF00000Du);
  const QStringList order{"pink", "pinkAccent", "redAccent", "red", "deepPurple", "blueAccent", "blue", "lightBlue",
                          "cyan", "cyanAccent", "teal", "greenAccent", "green", "lightGreen", "lime", "amberAccent",
                          "yellow", "yellowAccent", "orange", "deepOrange", "brown", "blueGrey"};
  for (int i = 0; i < order.size(); ++i) EXPECT_EQ(all[i + 2].name, order[i]);
  // A swatch's main colour is its 500 (accents: A200).
  EXPECT_EQ(all[swatchNamed("blue")].main, kBlue);
  // A full swatch has ten shades, 50, 100 and so on up to 900, which puts "700" at index 7. An
  // accent has only four.
  EXPECT_EQ(all[swatchNamed("blue")].shades[7].name, "700");
  EXPECT_EQ(all[swatchNamed("blue")].shades[7].color, kBlue700);
  EXPECT_EQ(all[swatchNamed("redAccent")].main.rgba(), 0xFFFF5252u);
  EXPECT_EQ(all[swatchNamed("redAccent")].shades.size(), 4);

  // swatchOf also finds the swatch a shade belongs to: blue's 700 leads to blue, and the grey
  // 0xFF9E9E9E to the black entry at 0. The -1 stands for a colour that is in no swatch.
  struct Case {
    QRgb color;
    int swatch;
  } cases[] = {{0xFFFFFFFF, 1}, {0xFF9E9E9E, 0}, {0xFF1976D2, swatchNamed("blue")},
               {0xFFFF5252, swatchNamed("redAccent")}, {0xFF123456, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(color_palette::swatchOf(QColor::fromRgba(c.color)).value_or(-1), c.swatch) << std::hex << c.color;
}

TEST_F(Card, ConfirmingAtOnceAnswersTheStartingColour) {
  open(kRed);
  EXPECT_EQ(card->mainIndex(), swatchNamed("red"));
  // The starting red is both a main colour and its own shade 500, so both swatches carry the mark.
  EXPECT_EQ(marked(), QStringList({"red", "red 500"}));
  QTest::mouseClick(card->okButton(), Qt::LeftButton);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0], kRed);
  // Answers once.
  QTest::mouseClick(card->okButton(), Qt::LeftButton);
  EXPECT_EQ(answers.size(), 1);
}

TEST_F(Card, AShadeOfAMainColour) {
  open(std::nullopt);
  EXPECT_TRUE(card->shadeSwatches().isEmpty());
  QTest::mouseClick(swatchOfColor(card->mainSwatches(), kBlue), Qt::LeftButton);
  // Choosing a main colour already chooses a shade, the main colour itself, so confirming here
  // would not answer none.
  EXPECT_EQ(card->shadeColor(), kBlue);
  ASSERT_EQ(card->shadeSwatches().size(), 10);
  QTest::mouseClick(swatchOfColor(card->shadeSwatches(), kBlue700), Qt::LeftButton);
  // The main blue loses its mark once a different shade is chosen, although its shades stay on
  // show.
  EXPECT_EQ(marked(), QStringList({"blue 700"}));
  QTest::mouseClick(card->okButton(), Qt::LeftButton);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0], kBlue700);
}

// Confirming without a colour answers nullopt. Cancel does so as well, and drops both the blue
// just clicked and the red the card started with.
TEST_F(Card, NoColourOrCancelAnswersNone) {
  open(std::nullopt);
  QTest::mouseClick(card->okButton(), Qt::LeftButton);
  open(kRed);
  QTest::mouseClick(swatchOfColor(card->mainSwatches(), kBlue), Qt::LeftButton);
  QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(answers, (QList<std::optional<QColor>>{std::nullopt, std::nullopt}));
}

TEST_F(Card, SwatchesAndButtonsHaveTheirSizes) {
  open(kRed);
  const QList<ColorSwatch *> &mains = card->mainSwatches();
  EXPECT_EQ(mains[0]->size(), QSize(45, 45));
  EXPECT_EQ(mains[1]->x() - mains[0]->x(), 45 + 9);
  // Index kPerLine is the first swatch of the second line, so this measures the gap between lines;
  // it equals the one between neighbours, 54 pixels from edge to edge.
  EXPECT_EQ(mains[ColorDialog::kPerLine]->y() - mains[0]->y(), 45 + 9);
  // A short last line is centred under the full ones.
  const QList<ColorSwatch *> &shades = card->shadeSwatches();
  // Red's ten shades fill a line of six and leave four, so index 6 starts the last line. That
  // index is written out and must change along with kPerLine. Four swatches span 207 pixels
  // against 315, so the last line begins 54 further in; halving whole pixels explains the
  // tolerance of 1.
  const int fullMid = (mains[0]->x() + mains[ColorDialog::kPerLine - 1]->geometry().right()) / 2;
  const int lastMid = (shades[6]->x() + shades.last()->geometry().right()) / 2;
  EXPECT_NEAR(lastMid, fullMid, 1);
  EXPECT_EQ(card->okButton()->size(), QSize(70, 32));
  EXPECT_EQ(card->cancelButton()->style().fontSize, 12);
  EXPECT_LT(card->cancelButton()->x(), card->okButton()->x());
}

TEST(ColorService, AnswersThroughTheCallbackAndClosesWithItsContext) {
  QWidget host;
  host.resize(900, 700);
  host.show();
  DialogOverlay dialogs(&host);
  QList<std::optional<QColor>> answers;
  dialogs.color(kRed, &host, [&](std::optional<QColor> c) { answers << c; });
  ASSERT_TRUE(dialogs.topLayer());
  auto *card = dialogs.topLayer()->findChild<ColorDialog *>();
  ASSERT_TRUE(card);
  QTest::mouseClick(card->okButton(), Qt::LeftButton);
  // The callback has run and the layer is gone as soon as the click returns; no event loop is
  // needed for this path.
  EXPECT_EQ(answers, (QList<std::optional<QColor>>{kRed}));
  EXPECT_FALSE(dialogs.topLayer());

  // Escape dismisses: none.
  dialogs.color(kRed, &host, [&](std::optional<QColor> c) { answers << c; });
  QTest::keyClick(dialogs.topLayer(), Qt::Key_Escape);
  EXPECT_EQ(answers.size(), 2);
  EXPECT_EQ(answers[1], std::nullopt);

  // The asker goes: the dialog closes and nothing is answered.
  auto *asker = new QObject;
  dialogs.color(std::nullopt, asker, [&](std::optional<QColor> c) { answers << c; });
  ASSERT_TRUE(dialogs.topLayer());
  delete asker;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.topLayer(); }, 30000));
  EXPECT_EQ(answers.size(), 2);
}

// The ten-circle dialog: marked at a circle it starts at, but answering only
// a circle clicked, with its light tint.
TEST(ColorDialogSpecific, AnswersTheTintOfTheCircleClicked) {
  // Unlike the full dialog, confirming without a click answers nullopt even when a circle is
  // marked at the start, as the first case shows.
  ASSERT_EQ(ColorDialogSpecific::circles().size(), 10);
  const struct {
    std::optional<QColor> start;
    std::optional<QRgb> click;
    std::optional<QRgb> answer;
    bool marked;  // the start's circle carries the mark at first
  } cases[] = {
      {QColor::fromRgba(0xFFFF5722), std::nullopt, std::nullopt, true},
      {QColor::fromRgba(0xFFFC312A), std::nullopt, std::nullopt, false},
      {QColor::fromRgba(0xFFFC312A), 0xFF4CAF50, 0xFFC8E6C9, false},
      {QColor::fromRgba(0xFFFF5722), 0xFFE91E63, 0xFFF8BBD0, true},
  };
  for (const auto &c : cases) {
    ColorDialogSpecific card(*c.start, {Qt::white, kBlue});
    QList<std::optional<QColor>> answers;
    QObject::connect(&card, &ColorDialog::answered, [&](std::optional<QColor> a) { answers << a; });
    card.show();
    EXPECT_TRUE(card.shadeSwatches().isEmpty());
    EXPECT_EQ(card.mainSwatches().size(), 10);
    EXPECT_EQ(card.mainSwatches()[0]->size(), QSize(45, 45));
    EXPECT_EQ(card.mainSwatches()[1]->x() - card.mainSwatches()[0]->x(), 45 + 9);
    ColorSwatch *start = swatchOfColor(card.mainSwatches(), *c.start);
    // A start colour that is no circle, such as 0xFFFC312A, gives a null swatch, which counts as
    // not marked.
    EXPECT_EQ(start && start->isMarked(), c.marked);
    if (c.click) {
      QTest::mouseClick(swatchOfColor(card.mainSwatches(), QColor::fromRgba(*c.click)), Qt::LeftButton);
      // The full dialog would list shades after such a click; here the tint is fixed by the
      // circle, so none appear.
      EXPECT_TRUE(card.shadeSwatches().isEmpty());
    }
    QTest::mouseClick(card.okButton(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].has_value(), c.answer.has_value());
    // The answer is the light tint and not the colour clicked: 0xFF4CAF50 is answered as
    // 0xFFC8E6C9.
    if (c.answer && answers[0]) {
      EXPECT_EQ(answers[0]->rgba(), *c.answer);
    }
  }
  // This is the way back from an answered tint to its circle's index. A circle's own colour is no
  // tint, so 0xFFFF5722 finds nothing.
  EXPECT_EQ(ColorDialogSpecific::indexOfTint(0xFFFFCCBC), 1);
  EXPECT_EQ(ColorDialogSpecific::indexOfTint(0xFFFF5722), std::nullopt);
}
