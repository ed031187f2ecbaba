// The shared controls: the search field over a caller's controller, the
// outlined button, the access-password dialog, the single-choice dialog and
// the page bar.
#include "base/focus_node.h"
#include "base/text_controller.h"
#include "ui_kit/adaptive_app_bar.h"
#include "ui_kit/app_bar_search.h"
#include "ui_kit/dialog_service.h"
#include "ui_kit/fake_services.h"
#include "ui_kit/router.h"
#include "ui_kit/secret_dialog.h"
#include "ui_kit/small_outline_btn.h"
#include "ui_kit/theme.h"

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Types any text (Chinese included) as one key event per character.
void typeText(QWidget *w, const QString &text) {
  // The key code is 0 and the character travels in the event's text, which is what a QLineEdit
  // inserts. Events go straight to the widget, so it need not have focus.
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// The window is shown, made active and exposed before each test body, because Qt gives keyboard
// focus only to widgets of the active window.
struct ChromeWindow : ::testing::Test {
  QWidget host;
  void SetUp() override {
    host.resize(900, 600);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
};

// The base's host is destroyed after the members declared here, so a field left as its child would
// outlive the controller; TearDown prevents that. The QPointer turns null when a field is deleted,
// which lets the tests notice a removal.
struct Field : ChromeWindow {
  TextController controller;
  QStringList calls;
  QPointer<AppBarSearch> field;
  // The fields go before the controller they listen to.
  void TearDown() override { qDeleteAll(host.findChildren<AppBarSearch *>(Qt::FindDirectChildrenOnly)); }
  // The start text is set before the field exists, so anything in calls comes from the field's
  // creation or later.
  void make(const QString &start = {}) {
    controller.setText(start);
    field = new AppBarSearch(controller, nullptr, "搜索笔记", [this](const QString &t) { calls << t; }, &host);
    field->setGeometry(10, 10, 210, 40);
    field->show();
    field->lineEdit()->setFocus();
    QCoreApplication::processEvents();
  }
};
}  // namespace

// The field takes over a controller that still holds "xyz" and must begin blank. The empty list of
// calls shows that this reset is not reported as a search.
TEST_F(Field, CreatingEmptiesTheControllerWithoutACallback) {
  make("xyz");
  EXPECT_EQ(controller.text(), "");
  EXPECT_EQ(field->lineEdit()->text(), "");
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(field->lineEdit()->placeholderText(), "搜索笔记");
}

TEST_F(Field, EachKeyCallsBackOnceWithTheWholeText) {
  make();
  EXPECT_TRUE(field->clearButton()->isHidden());
  QTest::keyClick(field->lineEdit(), 'a');
  EXPECT_EQ(calls, QStringList({"a"}));
  EXPECT_FALSE(field->clearButton()->isHidden());
  QTest::keyClick(field->lineEdit(), 'b');
  QTest::keyClick(field->lineEdit(), 'c');
  EXPECT_EQ(calls, QStringList({"a", "ab", "abc"}));
  // The two numbers of a TextValue are the ends of the selection; equal numbers are a plain caret.
  EXPECT_EQ(controller.value(), (TextValue{"abc", 3, 3}));
  // A caret move is a change of the value: the unchanged text again.
  QTest::keyClick(field->lineEdit(), Qt::Key_Left);
  EXPECT_EQ(calls.last(), "abc");
  // Three typed characters and one caret move make four calls.
  EXPECT_EQ(calls.size(), 4);
  EXPECT_EQ(controller.value(), (TextValue{"abc", 2, 2}));
  // With Shift the first end stays at 2 and the second follows the caret to 1. A change of
  // selection calls back too, hence the fifth call.
  QTest::keyClick(field->lineEdit(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(controller.value(), (TextValue{"abc", 2, 1}));
  EXPECT_EQ(calls.size(), 5);
}

// A change made on the controller is copied into the line edit. If the line edit's own change
// signal then wrote it back, each entry in calls would appear twice.
TEST_F(Field, ChangesFromElsewhereShowOnceWithoutEcho) {
  make();
  controller.setText("外部");
  EXPECT_EQ(field->lineEdit()->text(), "外部");
  EXPECT_EQ(calls, QStringList({"外部"}));
  controller.clear();  // another view clears the shared search
  EXPECT_EQ(field->lineEdit()->text(), "");
  EXPECT_EQ(calls, QStringList({"外部", ""}));
  EXPECT_TRUE(field->clearButton()->isHidden());
}

TEST_F(Field, ClearButtonCallsBackOnceWithEmptyText) {
  make();
  // The clear button is hidden while the field is empty, so text is typed first; the calls from
  // typing are then dropped to leave only the button's own.
  QTest::keyClicks(field->lineEdit(), "xy");
  calls.clear();
  QTest::mouseClick(field->clearButton(), Qt::LeftButton);
  EXPECT_EQ(calls, QStringList({""}));
  EXPECT_EQ(controller.text(), "");
}

// The order inside the field's destructor matters: emptying the controller while still listening
// would send one last callback with "", and calls would not be empty.
TEST_F(Field, RemovingStopsListeningThenEmpties) {
  make();
  QTest::keyClicks(field->lineEdit(), "q");
  calls.clear();
  delete field.data();
  EXPECT_EQ(controller.text(), "");
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_FALSE(controller.hasListeners());
  controller.setText("later");  // nobody listens any more
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(Field, ACallbackThatThrowsOrRemovesTheFieldIsSurvived) {
  make();
  // Qt does not support exceptions passing through its event handling, so the field has to catch
  // what the callback throws. The next key proves that it still listens and still writes to the
  // controller.
  field->setOnChange([](const QString &t) {
    if (t == "x") throw std::runtime_error("boom");
  });
  QTest::keyClick(field->lineEdit(), 'x');
  QTest::keyClick(field->lineEdit(), 'y');
  EXPECT_EQ(field->lineEdit()->text(), "xy");  // the field keeps working
  EXPECT_EQ(controller.text(), "xy");
  // deleteLater takes effect only in the event loop, so the check below waits instead of testing
  // at once.
  field->setOnChange([this](const QString &) { field->deleteLater(); });
  QTest::keyClick(field->lineEdit(), 'z');
  QTRY_VERIFY(field.isNull());
  EXPECT_EQ(controller.text(), "");
  // A removal triggered by an outside change is survived as well.
  make();
  // This is the harder case: the field is destroyed while the controller is still notifying it.
  // Neither the field's handler nor the controller's loop over its listeners may touch the field
  // after the callback returns.
  field->setOnChange([this](const QString &) { delete field.data(); });
  controller.setText("gone");
  EXPECT_TRUE(field.isNull());
}

TEST_F(Field, SubmitAndFocusNode) {
  FocusNode node;
  QStringList submitted;
  AppBarSearch::Options o;
  o.onSearch = [&](const QString &t) { submitted << t; };
  o.height = 32;
  // This field is not kept in the fixture's pointer. It uses the local node, so it is deleted
  // before the test ends; TearDown would run only after node is gone.
  auto *f = new AppBarSearch(controller, &node, "hint", {}, o, &host);
  f->show();
  EXPECT_EQ(f->height(), 32);
  node.requestFocus();
  QCoreApplication::processEvents();
  EXPECT_TRUE(f->lineEdit()->hasFocus());
  EXPECT_TRUE(node.hasFocus());
  // QTest::keyClick takes a key code or a plain char, so the Chinese character goes through
  // typeText.
  typeText(f->lineEdit(), "找");
  QTest::keyClick(f->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(submitted, QStringList({"找"}));
  delete f;
  // Deleting the field must also release the node, or it would go on reporting the focus of a
  // widget that no longer exists.
  EXPECT_FALSE(node.hasFocus());
}

// The button covers x 0 to 59 and y 0 to 28, so the last point is its outermost column on the top
// row. All four clicks must count, the ones on the border included.
TEST_F(ChromeWindow, OutlineButtonTakesClicksAnywhereInside) {
  int taps = 0;
  SmallOutlineBtn b({60, 29, "确认", 14, Qt::black, 400, Qt::black, Qt::transparent}, [&] { ++taps; }, &host);
  b.show();
  EXPECT_EQ(b.size(), QSize(60, 29));
  for (QPoint p : {QPoint(1, 1), QPoint(30, 14), QPoint(58, 27), QPoint(59, 0)}) QTest::mouseClick(&b, Qt::LeftButton, {}, p);
  EXPECT_EQ(taps, 4);
  // Qt keeps letter spacing in 64ths of a pixel, so 1.2 comes back slightly rounded and needs a
  // tolerance.
  EXPECT_NEAR(b.font().letterSpacing(), 1.2, 0.02);
  EXPECT_EQ(b.font().letterSpacingType(), QFont::AbsoluteSpacing);
  // The border is drawn in every state: the top-middle pixel is the border colour.
  const QImage img = b.grab().toImage();
  // A value below 80 of 255 accepts a black line softened by antialiasing, but not a light
  // background.
  EXPECT_EQ(QColor(img.pixel(30, 0)).value() < 80, true);
}

namespace {
// Each dialog adds one entry to answers: the text when confirmed, nullopt when dismissed. open()
// looks for the dialog inside the top layer and returns null if no layer was shown.
struct Secret : ChromeWindow {
  DialogOverlay dialogs{&host};
  QList<std::optional<QString>> answers;
  SecretDialog *open() {
    dialogs.secret(nullptr, [this](std::optional<QString> t) { answers << t; });
    QWidget *layer = dialogs.topLayer();
    return layer ? layer->findChild<SecretDialog *>() : nullptr;
  }
};
}  // namespace

TEST_F(Secret, AnswersTheTypedTextUnchangedAndOnce) {
  // Some texts are shorter or longer than the 6 to 13 characters the placeholder asks for, and one
  // ends in spaces: the dialog neither checks the length nor trims.
  const QStringList texts = {"abcdef", "a b  ", "abc", "12345678901234567890", "密码中文"};
  for (const QString &text : texts) {
    SecretDialog *d = open();
    ASSERT_TRUE(d);
    EXPECT_EQ(QApplication::focusWidget(), d->field());
    typeText(d->field(), text);
    QTest::mouseClick(d->okButton(), Qt::LeftButton);
    // The second press uses d after it has answered, so the dialog may not delete itself during
    // the first click; its deletion has to wait for the event loop.
    QTest::mouseClick(d->okButton(), Qt::LeftButton);  // a double press answers once
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(answers.size(), texts.size());
  for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(answers[i], texts[i]);
  EXPECT_EQ(dialogs.topLayer(), nullptr);
}

TEST_F(Secret, EmptyConfirmStaysOpenEnterAndCancelClose) {
  SecretDialog *d = open();
  // The button ignores an empty text and leaves the dialog open, unlike Enter below, which answers
  // with an empty string and not with nullopt.
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  EXPECT_TRUE(answers.isEmpty());
  EXPECT_NE(dialogs.topLayer(), nullptr);
  QTest::keyClick(d->field(), Qt::Key_Return);  // Enter answers even the empty text
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers[0], QString(""));

  d = open();
  QTest::keyClicks(d->field(), "secret1");
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  d = open();
  QTest::keyClick(d->field(), Qt::Key_Escape);
  d = open();
  // The point near the layer's corner lies outside the dialog's card, so the layer itself gets the
  // click. It ends like Cancel and Escape with nullopt, and the "secret1" typed earlier is never
  // handed over.
  QTest::mouseClick(dialogs.topLayer(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(answers, (QList<std::optional<QString>>{QString(""), std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(Secret, EyeShowsAndHidesWithoutLosingTextOrCaretAndStartsFresh) {
  SecretDialog *d = open();
  EXPECT_TRUE(d->isObscured());
  EXPECT_EQ(d->field()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(d->field()->placeholderText(), "请输入6~13位任意字符");
  QTest::keyClicks(d->field(), "abcdef");
  QTest::keyClick(d->field(), Qt::Key_Left);
  QTest::mouseClick(d->eyeButton(), Qt::LeftButton);
  EXPECT_FALSE(d->isObscured());
  EXPECT_EQ(d->field()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(d->field()->text(), "abcdef");
  // Six characters put the caret at 6 and the Left key moves it to 5. Switching the echo mode in
  // either direction must keep it there.
  EXPECT_EQ(d->field()->cursorPosition(), 5);
  QTest::mouseClick(d->eyeButton(), Qt::LeftButton);
  EXPECT_TRUE(d->isObscured());
  EXPECT_EQ(d->field()->cursorPosition(), 5);
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  d = open();
  EXPECT_TRUE(d->isObscured());
  // The earlier dialog was cancelled with "abcdef" in its field; none of it may show up in the
  // next one.
  EXPECT_EQ(d->field()->text(), "");
}

TEST_F(Secret, HiddenCharactersDrawAsBullets) {
  // The bullet is drawn, not the style's own glyph: the field's style answers U+2022.
  SecretDialog *d = open();
  EXPECT_EQ(d->field()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d->field()), 0x2022);
}

TEST_F(ChromeWindow, ChoiceMarksOnTapAndHandsOverOnConfirm) {
  DialogOverlay dialogs(&host);
  QList<std::optional<int>> answers;
  // Created without a parent. Finding it below the layer later shows that the dialog made it a
  // child, and a Qt parent deletes its children.
  auto *extra = new QLineEdit;
  extra->setObjectName("extraField");
  dialogs.choose("主题", {"浅色", "深色", "跟随系统"}, 2, nullptr, [&](std::optional<int> i) { answers << i; }, {"确定", extra});
  QWidget *layer = dialogs.topLayer();
  const auto options = layer->findChildren<QPushButton *>("dialogOption");
  ASSERT_EQ(options.size(), 3);
  // The mark is part of the option's caption: "●" for the chosen one and "○" for the others. It
  // starts at index 2, as passed to choose, and moves on a click without answering.
  EXPECT_TRUE(options[2]->text().startsWith("●"));
  ASSERT_TRUE(layer->findChild<QLineEdit *>("extraField"));
  QTest::mouseClick(options[0], Qt::LeftButton);  // marks, does not close
  EXPECT_TRUE(answers.isEmpty());
  EXPECT_TRUE(options[0]->text().startsWith("●"));
  EXPECT_TRUE(options[2]->text().startsWith("○"));
  auto *ok = layer->findChild<QPushButton *>("okButton");
  EXPECT_EQ(ok->text(), "确定");
  QTest::mouseClick(ok, Qt::LeftButton);
  QTest::mouseClick(ok, Qt::LeftButton);
  // Two presses give one answer, the index of the marked option.
  EXPECT_EQ(answers, QList<std::optional<int>>({0}));

  // Default caption; the close mark, Escape and a tap outside answer none.
  dialogs.choose("t", {"a"}, 0, nullptr, [&](std::optional<int> i) { answers << i; });
  EXPECT_EQ(dialogs.topLayer()->findChild<QPushButton *>("okButton")->text(), "提交");
  QTest::mouseClick(dialogs.topLayer()->findChild<QToolButton *>("closeButton"), Qt::LeftButton);
  dialogs.choose("t", {"a"}, 0, nullptr, [&](std::optional<int> i) { answers << i; });
  // The key goes to whichever widget has focus, so this also depends on the dialog taking the
  // focus when it opens.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  dialogs.choose("t", {"a"}, 0, nullptr, [&](std::optional<int> i) { answers << i; });
  QTest::mouseClick(dialogs.topLayer(), Qt::LeftButton, {}, QPoint(2, 2));
  // Nothing marked: confirm answers none.
  dialogs.choose("t", {"a", "b"}, -1, nullptr, [&](std::optional<int> i) { answers << i; });
  // A start index of -1 marks no option, and confirming then closes with nullopt instead of
  // refusing.
  QTest::mouseClick(dialogs.topLayer()->findChild<QPushButton *>("okButton"), Qt::LeftButton);
  // The 0 is from the first dialog; the four empty answers are the close mark, Escape, the tap
  // outside and the unmarked confirm, in that order.
  EXPECT_EQ(answers, QList<std::optional<int>>({0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

// This service shows nothing: it stores each request with its callback, and a test plays the user
// by calling onInput itself. The answer reaches the caller's callback just as from a real dialog.
TEST(RecordingDialogsTest, RecordsSecretAndChoiceExtras) {
  RecordingDialogs d;
  std::optional<QString> got;
  d.secret(nullptr, [&](std::optional<QString> t) { got = t; });
  d.choose("t", {"a"}, 0, nullptr, {}, {"保存", nullptr});
  ASSERT_EQ(d.requests.size(), 2);
  EXPECT_EQ(d.requests[0].kind, RecordingDialogs::Kind::secret);
  d.requests[0].onInput(QString("pw"));
  EXPECT_EQ(got, QString("pw"));
  EXPECT_EQ(d.requests[1].confirmCaption, "保存");
}

namespace {
// The router is built from the stack's address, so the stack is declared first and outlives it.
struct Bar : ChromeWindow {
  QStackedWidget stack;
  Router router{&stack};
  ThemeHolder theme;
};
}  // namespace

TEST_F(Bar, BackPopsTheTopRouteAndNothingOnTheLast) {
  router.addRoute("/", [] { return new QWidget; });
  router.addRoute("/settings", [this] { return new AdaptiveAppBar("设置", &router, &theme); });
  router.addRoute("/keymap", [this] { return new AdaptiveAppBar("快捷键和Markdown语法", &router, &theme); });
  router.pushNamed("/");
  router.pushNamed("/settings");
  router.pushNamed("/keymap");
  stack.resize(600, 400);
  stack.show();
  // The current page is the bar itself, since the route's builder returns it; the cast gives null
  // for the plain widget of "/".
  auto *bar = qobject_cast<AdaptiveAppBar *>(router.currentPage());
  QTest::mouseClick(bar->backButton(), Qt::LeftButton);
  EXPECT_EQ(router.currentRoute(), "/settings");  // back to the page below, not home
  // A bar on the last route: its back does nothing.
  QStackedWidget lone;
  Router single(&lone);
  single.addRoute("/only", [&] { return new AdaptiveAppBar("x", &single, &theme); });
  single.pushNamed("/only");
  lone.show();
  auto *onlyBar = qobject_cast<AdaptiveAppBar *>(single.currentPage());
  // Popping the only route would leave the stack without a page, so the press must leave
  // routeStack as it was.
  QTest::mouseClick(onlyBar->backButton(), Qt::LeftButton);
  EXPECT_EQ(single.routeStack(), QStringList({"/only"}));
}

TEST_F(Bar, TitleFollowsTheThemeExceptTheBlackOne) {
  AdaptiveAppBar plain("设置", &router, &theme, &host);
  // Apart from its title this bar differs from plain only in the option for a black title, and it
  // also spaces its letters wider: 1.0 against 0.5.
  AdaptiveAppBar pdf("导出为PDF/打印", &router, &theme, {.alwaysBlackTitle = true}, &host);
  AdaptiveAppBar tight("快捷键和Markdown语法", &router, &theme, {.tightBack = true}, &host);
  for (AdaptiveAppBar *b : {&plain, &pdf, &tight}) {
    b->resize(800, 56);
    b->show();
  }
  EXPECT_EQ(plain.height(), 56);
  EXPECT_EQ(plain.titleColor(), QColor(Qt::black));
  EXPECT_DOUBLE_EQ(plain.titleLabel()->font().letterSpacing(), 0.5);
  EXPECT_DOUBLE_EQ(pdf.titleLabel()->font().letterSpacing(), 1.0);
  EXPECT_EQ(plain.titleLabel()->font().pixelSize(), 16);
  EXPECT_EQ(plain.backButton()->width(), 56);
  // The tightBack option narrows the back button from 56 to 24 pixels.
  EXPECT_EQ(tight.backButton()->width(), 24);
  EXPECT_NEAR(plain.titleLabel()->geometry().center().x(), 400, 1);  // centred
  // The theme changes after the bars were built, so they have to listen to the holder; reading the
  // colour once in the constructor would leave plain black.
  theme.setTheme(apptheme::themeDark(QColor::fromRgba(0xFF212121), "msyh", 16));
  EXPECT_EQ(plain.titleColor(), QColor(Qt::white));
  EXPECT_EQ(plain.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(pdf.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
}
