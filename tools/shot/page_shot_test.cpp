/*
 * Tests the form actions, the page dump and the route recorder on real widgets. Most tests share
 * one form whose rows cover the ways a field can get a label; they adjust it, show it, and then
 * act on it through the fixture's run, which parses and runs an option in turn. Showing comes
 * first because labels are found by position and typing needs an active window. Dialog tests put a
 * DialogOverlay over the same page, and the router test works on a stack of its own.
 */
#include "page_shot.h"
#include "settings_shot.h"

#include "ui_kit/dialog_service.h"
#include "ui_kit/router.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A painted on/off switch: a checkable button that names itself.
class Switch : public QAbstractButton {
public:
  // The base class is enough for isCheck to see a switch: it is checkable and is no push, tool,
  // check or radio button.
  explicit Switch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(40, 20);
  }

protected:
  // Pure virtual in QAbstractButton, so it has to be defined even though nothing is drawn.
  void paintEvent(QPaintEvent *) override {}
};

// The object name is how get finds the field later. The parent is set here, so the field can be
// found before its layout is installed.
QLineEdit *field(QWidget *parent, const QString &name, const QString &hint = {}) {
  auto *f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setPlaceholderText(hint);
  return f;
}

QLabel *label(QWidget *parent, const QString &text) { return new QLabel(text, parent); }

// One row of each way a field gets its label, and rows where it has none.
class ShotForm : public ::testing::Test {
protected:
  ShotForm() {
    auto *column = new QVBoxLayout(&page);

    auto *buddyRow = new QHBoxLayout;
    QLabel *buddy = label(&page, QStringLiteral("&Name:"));
    buddyRow->addWidget(buddy);
    buddyRow->addWidget(new QLabel(QStringLiteral("不是它"), &page));  // nearer, but not paired
    buddyRow->addWidget(field(&page, "buddy"));
    // Found by name, as field made it a child of page one line earlier.
    buddy->setBuddy(page.findChild<QLineEdit *>("buddy"));
    column->addLayout(buddyRow);

    auto *form = new QFormLayout;
    // addRow creates the label from the string and also makes the field its buddy, so fieldLabel
    // already finds it in its first stage.
    form->addRow(QStringLiteral("邮箱："), field(&page, "form"));
    column->addLayout(form);

    auto *row = new QHBoxLayout;
    // Two labels on the left of the same row: the nearer one has to win.
    row->addWidget(label(&page, QStringLiteral("远处")));
    row->addWidget(label(&page, QStringLiteral("昵称")));
    row->addWidget(field(&page, "left"));
    row->addWidget(field(&page, "second", QStringLiteral("备注")));  // another field stands between
    column->addLayout(row);

    // This label lies above the field and doesn't span its middle, so it isn't used and the
    // accessible name set below is.
    column->addWidget(label(&page, QStringLiteral("上面的标签")));
    QLineEdit *named = field(&page, "named", QStringLiteral("请输入邮箱或手机号"));
    named->setAccessibleName(QStringLiteral("账号"));
    column->addWidget(named);

    // A label that belongs to another control does not name the field right of it.
    auto *taken = new QHBoxLayout;
    QLabel *other = label(&page, QStringLiteral("开关"));
    auto *box = new QCheckBox(QStringLiteral("开"), &page);
    other->setBuddy(box);
    taken->addWidget(other);
    taken->addWidget(field(&page, "taken"));
    taken->addWidget(box);
    column->addLayout(taken);
    // A fixed size wide enough to lay each row out from left to right, which the position rules
    // depend on.
    page.resize(600, 400);
  }
  // Has to run before anything that depends on geometry or focus. The waits end as soon as their
  // condition holds; 30 seconds is only the upper limit.
  void show() {
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isActiveWindow(); }, 30000));
  }
  QLineEdit *get(const char *name) { return page.findChild<QLineEdit *>(name); }
  // Takes the same two steps a caller of pageshot takes. A value that parse refuses fails the test
  // here, so run is only meant for well-formed options; bad ones are tested through parse
  // directly.
  QString run(const QString &key, const QString &value, DialogOverlay *dialogs = nullptr) {
    auto parsed = pageshot::parse(key, value);
    EXPECT_TRUE(parsed && parsed->isEmpty()) << key.toStdString() << " " << value.toStdString();
    return pageshot::run(dialogs, &page, key, value);
  }

  // Parent of the widgets above, which are deleted with it, so each test starts from a fresh form.
  QWidget page;
};

TEST_F(ShotForm, EachFieldIsNamedByTheLabelPairedWithIt) {
  const struct {
    const char *field;
    QString label;
  } cases[] = {
      {"buddy", "Name"},       // buddy label, mnemonic and colon dropped
      {"form", "邮箱"},        // form-layout label, full-width colon dropped
      {"left", "昵称"},        // the nearest label on its left
      {"second", ""},          // a field stands between it and the labels
      {"named", "账号"},       // label above: its accessible name
      {"taken", ""},           // the label on its left is another control's
  };
  show();
  for (const auto &c : cases) EXPECT_EQ(pageshot::fieldLabel(get(c.field), &page), c.label) << c.field;
}

TEST_F(ShotForm, FillTypesOverWhatTheFieldHeldAsKeyEvents) {
  get("left")->setText(QStringLiteral("旧的"));
  int edits = 0;
  // textEdited is emitted for user edits but not for setText, so the count shows that the text
  // arrived as key events.
  QObject::connect(get("left"), &QLineEdit::textEdited, [&edits] { ++edits; });
  show();
  // By label; TEXT may hold "=" and characters outside ASCII.
  EXPECT_EQ(run("--fill", QStringLiteral("昵称=a=b 新名")), "");
  EXPECT_EQ(get("left")->text(), "a=b 新名");
  // "a=b 新名" has six characters; the check is a lower bound, so further edit signals do no harm.
  EXPECT_GE(edits, 6);  // one edit per typed character, as a user's typing
  EXPECT_EQ(QApplication::focusWidget(), get("left"));
  // By hint, and by accessible name.
  EXPECT_EQ(run("--fill", QStringLiteral("备注=x")), "");
  // This field has no label, so only its hint can have matched.
  EXPECT_EQ(get("second")->text(), "x");
  EXPECT_EQ(run("--fill", QStringLiteral("账号=me@example.com")), "");
  EXPECT_EQ(get("named")->text(), "me@example.com");
  // An empty TEXT clears the field.
  EXPECT_EQ(run("--fill", QStringLiteral("昵称=")), "");
  // Cleared by selecting all and deleting, since there is no text to type over the old one.
  EXPECT_EQ(get("left")->text(), "");
}

TEST_F(ShotForm, FillRefusesFieldsThatCannotBeTypedIn) {
  get("form")->setText(QStringLiteral("keep"));
  get("form")->setReadOnly(true);
  get("buddy")->setText(QStringLiteral("keep"));
  get("buddy")->setEnabled(false);
  get("named")->hide();
  // Shown after the changes, so the hidden field is never laid out. It gives the same error as a
  // label that doesn't exist.
  show();
  const struct {
    QString value;
    QString error;
  } cases[] = {
      {"邮箱=x", "the field \"邮箱\" is read-only"},
      {"Name=x", "the field \"Name\" is disabled"},
      {"账号=x", "no visible field \"账号\" to fill"},
      {"没有=x", "no visible field \"没有\" to fill"},
  };
  for (const auto &c : cases) EXPECT_EQ(run("--fill", c.value), c.error) << c.value.toStdString();
  // A refusal must come before any key is sent: the old texts are still there.
  EXPECT_EQ(get("form")->text(), "keep");
  EXPECT_EQ(get("buddy")->text(), "keep");
}

TEST_F(ShotForm, FillActsOnTheDialogOnTopFirst) {
  // Has the same hint as the dialog's input below, so the label alone can't tell the two fields
  // apart.
  page.layout()->addWidget(field(&page, "pageName", QStringLiteral("请输入名称")));
  show();
  DialogOverlay dialogs(&page);
  std::optional<QString> answer;
  bool answered = false;
  dialogs.input(QStringLiteral("改名"), QStringLiteral("请输入名称"), QStringLiteral("旧名"), &page,
                [&](std::optional<QString> text) {
                  answer = text;
                  answered = true;
                });
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.topLayer() && dialogs.topLayer()->isVisible(); }, 30000));
  // The trailing newline is typed as well and acts as Enter, which confirms the dialog; nothing
  // else in this test does.
  EXPECT_EQ(run("--fill", QStringLiteral("请输入名称=新名\n"), &dialogs), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
  EXPECT_EQ(answer, QStringLiteral("新名"));
  // The page's field with the same hint was left alone.
  EXPECT_EQ(get("pageName")->text(), "");
}

// A dialog whose body is the caller's own label (the information dialog) lists
// that label's lines as its texts, in reading order, on top of its message.
TEST_F(ShotForm, DialogTextsIncludeTheCallersContent) {
  show();
  DialogOverlay dialogs(&page);
  // Created before the dialog opens, so that it sees the opening.
  settingsshot::Recorder recorder(nullptr);
  // The leading line break, the trailing space and the blank line are there to be dropped: two
  // texts are expected, trimmed.
  auto *content = new QLabel(QStringLiteral("\n创建时间：2024-03-05 10:00:00 \n\n字数统计：总计 10 字"));
  dialogs.choose(QStringLiteral("详细信息"), {}, -1, &page, [](std::optional<int>) {},
                 {.confirmCaption = QStringLiteral("确定"), .content = content});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.dialogs().isEmpty(); }, 30000));
  const QJsonObject d = recorder.dialogs().first().toObject();
  EXPECT_EQ(d["title"].toString(), QStringLiteral("详细信息"));
  EXPECT_EQ(d["texts"].toArray(), (QJsonArray{QStringLiteral("创建时间：2024-03-05 10:00:00"), QStringLiteral("字数统计：总计 10 字")}));
  dialogs.confirm(QStringLiteral("删除确认"), QStringLiteral("确认继续操作吗?"), &page, [](bool) {});
  // The second dialog opens while the first is unanswered. Its entry must hold its own message
  // only, with nothing from the content label below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.dialogs().size() == 2; }, 30000));
  EXPECT_EQ(recorder.dialogs().at(1).toObject()["texts"].toArray(), (QJsonArray{QStringLiteral("确认继续操作吗?")}));
}

// A bare dialog layer hides its own title: the title shown is the card's.
TEST_F(ShotForm, TheSecretDialogsTitleIsTheOneItShows) {
  show();
  DialogOverlay dialogs(&page);
  settingsshot::Recorder recorder(nullptr);
  dialogs.secret(&page, [](std::optional<QString>) {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.dialogs().isEmpty(); }, 30000));
  EXPECT_EQ(recorder.dialogs().first().toObject()["title"].toString(), QStringLiteral("请输入访问密码"));
  EXPECT_EQ(settingsshot::dialogTitle(dialogs.topLayer()), QStringLiteral("请输入访问密码"));
  // The title must not turn up a second time among the texts.
  EXPECT_FALSE(settingsshot::dialogTexts(dialogs.topLayer()).contains(QStringLiteral("请输入访问密码")));
}

// For --fill the position of "=" decides: 2 in "昵称=" is accepted, with an empty text; 0 in "=x"
// means no label and -1 in "no-equals" means no separator, so both are refused.
TEST(ShotOptions, BadValuesAreRefusedAndOtherKeysLeftAlone) {
  const struct {
    const char *key;
    QString value;
    bool refused;
  } cases[] = {
      {"--fill", "昵称=", false}, {"--fill", "=x", true},  {"--fill", "no-equals", true},
      {"--wait", "0", false},     {"--wait", "-1", true},  {"--wait", "soon", true},
  };
  for (const auto &c : cases) {
    const auto error = pageshot::parse(c.key, c.value);
    // A known key has to give a value, even if it is the empty string; an empty optional would
    // mean that the key isn't handled here.
    ASSERT_TRUE(error) << c.key;
    EXPECT_EQ(!error->isEmpty(), c.refused) << c.key << " " << c.value.toStdString();
  }
  EXPECT_FALSE(pageshot::parse("--click", "登录"));
}

TEST_F(ShotForm, WaitLetsQueuedWorkRun) {
  bool ran = false;
  show();
  // Queued after show, which runs the event loop itself and would otherwise fire the timer before
  // --wait had a chance to.
  QTimer::singleShot(0, &page, [&ran] { ran = true; });
  EXPECT_EQ(run("--wait", "50"), "");
  EXPECT_TRUE(ran);
}

TEST_F(ShotForm, PageListsFieldsButtonsAndChecksInReadingOrder) {
  get("left")->setText(QStringLiteral("小明"));
  get("second")->setEnabled(false);
  get("named")->setEchoMode(QLineEdit::Password);
  get("named")->setText(QStringLiteral("secret99"));
  get("buddy")->hide();
  auto *bar = new QHBoxLayout;
  auto *save = new QPushButton(QStringLiteral("保存"), &page);
  save->setEnabled(false);
  // Has only a tooltip, so it is listed by the last fallback of buttonText.
  auto *back = new QToolButton(&page);
  back->setToolTip(QStringLiteral("返回"));
  // Checkable, yet expected among the buttons and not the checks.
  auto *toggle = new QPushButton(QStringLiteral("加粗"), &page);
  toggle->setCheckable(true);
  bar->addWidget(back);
  bar->addWidget(save);
  bar->addWidget(toggle);
  bar->addWidget(new QToolButton(&page));  // no name: not listed
  auto *agree = new QCheckBox(QStringLiteral("已阅读并同意"), &page);
  agree->setChecked(true);
  bar->addWidget(agree);
  auto *sync = new Switch(&page);
  // A switch without text is listed under its accessible name.
  sync->setAccessibleName(QStringLiteral("是否开启云同步"));
  bar->addWidget(sync);
  // Added below the other rows, so in reading order its checks come after the box "开" of the form.
  static_cast<QVBoxLayout *>(page.layout())->addLayout(bar);
  show();

  const QJsonObject dump = pageshot::pageJson(&page).toObject();
  // With "buddy" hidden, five fields remain. Comparing parsed objects makes the order of keys
  // irrelevant, while the order within arrays still counts.
  const auto expected = QJsonDocument::fromJson(QByteArray(R"({
    "fields": [
      {"label": "邮箱", "text": "", "hint": "", "enabled": true},
      {"label": "昵称", "text": "小明", "hint": "", "enabled": true},
      {"label": "", "text": "", "hint": "备注", "enabled": false},
      {"label": "账号", "text": "", "hint": "请输入邮箱或手机号", "enabled": true},
      {"label": "", "text": "", "hint": "", "enabled": true}
    ],
    "buttons": [
      {"text": "返回", "enabled": true}, {"text": "保存", "enabled": false}, {"text": "加粗", "enabled": true}
    ],
    "checks": [{"text": "开", "checked": false}, {"text": "已阅读并同意", "checked": true}, {"text": "是否开启云同步", "checked": false}]
  })")).object();
  QJsonObject got = dump;
  // A hidden password shows as its marks, never in clear.
  QJsonArray fields = got["fields"].toArray();
  // Index 3 is "named", after "form", "left" and "second".
  const QString marks = fields[3].toObject()["text"].toString();
  // One mark for each character of "secret99". Which character serves as the mark depends on the
  // style, so the text is checked here and blanked before the full comparison.
  EXPECT_EQ(marks.size(), 8);
  EXPECT_FALSE(marks.contains(QStringLiteral("secret")));
  QJsonObject named = fields[3].toObject();
  named["text"] = "";
  fields[3] = named;
  got["fields"] = fields;
  EXPECT_EQ(got, expected) << QJsonDocument(dump).toJson().toStdString();
  EXPECT_TRUE(pageshot::pageJson(nullptr).isNull());
}

TEST(ShotRoutes, RecordsEachRouteThatComesOnTop) {
  QStackedWidget stack;
  Router router(&stack);
  for (const char *name : {"/", "/a", "/b"}) router.addRoute(name, [] { return new QWidget; });
  router.pushNamed("/");
  // Created once "/" is already on top, so the first entry comes from the constructor and not from
  // a signal.
  pageshot::RouteRecorder recorder(&router);
  router.pushNamed("/a");
  router.pushNamed("/b");
  // The stack goes from "/", "/a", "/b" to "/", "/b" with the top unchanged. The pop that follows
  // therefore shows "/", not "/a".
  router.removeRoute("/a");  // below the top: nothing new shows
  router.pop();
  router.pushNamed("/a");
  router.pushReplacementNamed("/a");  // a new page of the same route
  // Never registered, so nothing new comes on top and the expected list ends with the replaced
  // "/a".
  router.pushNamed("/missing");
  QStringList routes;
  for (const QJsonValue &v : recorder.routes()) routes << v.toString();
  EXPECT_EQ(routes, QStringList({"/", "/a", "/b", "/", "/a", "/a"}));
}

}  // namespace
