#include "app/app_root.h"
#include "dataMachine/note_services.h"
#include "app/startup.h"
#include "base/lazy_module.h"
#include "base/preferences.h"
#include "pages/system_print_dialog.h"
#include "dataMachine/account.h"
#include "dataMachine/machine.h"
#include "support/memory_keyring.h"
#include "transfer/zip_writer.h"
#include "web/encrypt_data.h"
#include "web/http.h"
#include "web/keychain_engine.h"
#include "web/token_store.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(Startup, WindowSizeFromPreferences) {
  preferences::remove("window_width");
  preferences::remove("window_height");
  EXPECT_EQ(startup::storedWindowSize(), QSize(1160, 720));
  startup::storeWindowSize(1500, 900);
  EXPECT_EQ(startup::storedWindowSize(), QSize(1500, 900));
  startup::storeWindowSize(987.6, 654.3);
  EXPECT_EQ(preferences::getInt("window_width"), 987);
  EXPECT_EQ(preferences::getInt("window_height"), 654);
}

TEST(Startup, WindowIsFramelessWhiteAndNeverBelowMinimum) {
  AppRoot window;
  startup::applyWindowOptions(&window, QSize(1160, 720));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window.size(), QSize(1160, 720));
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
  window.resize(300, 200);
  EXPECT_EQ(window.size(), QSize(800, 500));
}

TEST(Startup, ResizeOfShownWindowStoresSize) {
  AppRoot window;
  startup::applyWindowOptions(&window, QSize(1160, 720));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.resize(1000, 640);
  EXPECT_EQ(preferences::getInt("window_width"), 1000);
  EXPECT_EQ(preferences::getInt("window_height"), 640);
}

// A window closed maximised comes back maximised, and restoring it gives the size it had
// before it was maximised.
TEST(Startup, MaximisedWindowComesBackMaximisedOverItsNormalSize) {
  preferences::remove("window_maximized");
  startup::storeWindowSize(1000, 640);
  // A window started as the program starts it, from the stored options.
  auto start = [](AppRoot &window) {
    startup::applyWindowOptions(&window, startup::storedWindowSize());
    startup::showWindow(&window);
    return QTest::qWaitForWindowExposed(&window);
  };
  {
    AppRoot window;
    ASSERT_TRUE(start(window));
    EXPECT_FALSE(window.isMaximized());
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() != QSize(1000, 640); }, 30000));
  }
  EXPECT_EQ(preferences::getBool("window_maximized"), true);
  EXPECT_EQ(startup::storedWindowSize(), QSize(1000, 640));

  AppRoot next;
  ASSERT_TRUE(start(next));
  EXPECT_TRUE(next.isMaximized());
  next.showNormal();
  ASSERT_TRUE(QTest::qWaitFor([&] { return next.size() == QSize(1000, 640); }, 30000)) << next.size().width();
  EXPECT_EQ(preferences::getBool("window_maximized"), false);
}

// The login token is read from the keyring after the window's first frame is
// painted, and by a deadline when the window is not painted at all.
TEST(Startup, TheTokenIsReadFromTheKeyringAfterTheFirstFrame) {
  const int deadline = AppRoot::tokenReadDeadlineMs();
  for (const bool shown : {true, false}) {
    // The shown window's read cannot come from the deadline.
    AppRoot::tokenReadDeadlineMs() = shown ? 600000 : 50;
    auto keyring = std::make_shared<MemoryKeyring::Shared>();
    keyring->values.insert(TokenStore::preferenceKey(), QStringLiteral("t-1"));
    AppRoot::Options options{.startStore = false};
    options.keyring = [keyring] { return std::make_unique<MemoryKeyring>(keyring); };
    AppRoot window(options);
    TokenStore &tokens = NoteServices::of(*window.noteMachine()).account().tokenStore();
    int paints = 0, paintsAtRead = -1;
    struct PaintCounter : QObject {
      QWidget *window;
      int *count;
      PaintCounter(QWidget *w, int *c) : window(w), count(c) {}
      bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() == window) ++*count;
        return false;
      }
    } counter(&window, &paints);
    qApp->installEventFilter(&counter);
    // Nothing is read as the window is made, nor by its posted work (checked
    // with the long deadline: the short one may pass meanwhile on a busy machine).
    EXPECT_EQ(keyring->calls, 0) << shown;
    QCoreApplication::processEvents();
    if (shown) {
      EXPECT_EQ(keyring->calls, 0);
    }
    if (shown) {
      QObject::connect(&tokens, &TokenStore::loaded, &window, [&] { paintsAtRead = paints; });
      startup::applyWindowOptions(&window, QSize(1160, 720));
      window.show();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return tokens.isLoaded(); }, 30000)) << shown;
    EXPECT_EQ(tokens.token(), QStringLiteral("t-1"));
    EXPECT_EQ(keyring->calls, 1);
    if (shown) {
      EXPECT_GE(paintsAtRead, 1);
    }
  }
  AppRoot::tokenReadDeadlineMs() = deadline;
}

TEST(Startup, WarmupJoinsWhatItStartedInAnyOrderOfCalls) {
  { startup::Warmup unused; }
  {
    startup::Warmup warmup;
    warmup.connectBus();
    warmup.connectBus();
    warmup.waitFonts();
    warmup.waitFonts();
    warmup.join();
    warmup.connectBus();
  }
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

namespace {
bool mapped(const char *library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}
}  // namespace

// The cipher's and the archives' libraries come with their first use, not at start.
TEST(Startup, CipherAndZipLibrariesComeWithTheirFirstUse) {
  { AppRoot window(AppRoot::Options{.startStore = false}); }
  EXPECT_FALSE(mapped("/libcrypto.so"));
  EXPECT_FALSE(mapped("/libzip.so"));
  EXPECT_EQ(EncryptData::generateMD5(QStringLiteral("secret1")), QStringLiteral("e52d98c459819a11775936d8dfbb7929"));
  EXPECT_TRUE(mapped("/libcrypto.so"));
  QTemporaryDir dir;
  QFile notZip(dir.filePath(QStringLiteral("a.zip")));
  ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
  notZip.write("not an archive");
  notZip.close();
  QStringList names;
  QString why;
  EXPECT_FALSE(transfer::readEntryNames(notZip.fileName(), &names, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_TRUE(mapped("/libzip.so"));
}

// Qt Network comes with the module of the first request's manager, not with the window.
TEST(Startup, QtNetworkComesWithTheFirstManager) {
  { AppRoot window(AppRoot::Options{.startStore = false}); }
  EXPECT_FALSE(mapped("libkorvane_qt_network"));
  QObject owner;
  QObject *manager = http::newManager(&owner);
  EXPECT_TRUE(mapped("libkorvane_qt_network"));
  EXPECT_NE(qobject_cast<QNetworkAccessManager *>(manager), nullptr);
}

// The keychain library comes with the module of the first keyring job, not with the keyring.
TEST(Startup, TheKeychainLibraryComesWithItsModule) {
  const QByteArray setting = qgetenv("KORVANE_KEYRING");
  qunsetenv("KORVANE_KEYRING");
  const std::unique_ptr<SecretKeyring> keyring = SecretKeyring::platform();
  qputenv("KORVANE_KEYRING", setting);
  if (!keyring) GTEST_SKIP() << "built without qtkeychain";
  EXPECT_FALSE(mapped("libqt6keychain"));
  // No job here: a job would ask the session's own keyring.
  EXPECT_NE(lazy_module::resolve(keychain_engine::kModule, keychain_engine::kEntry), nullptr);
  EXPECT_TRUE(mapped("libqt6keychain"));
}

// Building and painting the window loads no image format plugin and makes no network manager.
TEST(Startup, TheFirstFrameLoadsNoImagePluginAndNoNetworkManager) {
  AppRoot window(AppRoot::Options{.startStore = false});
  startup::applyWindowOptions(&window, QSize(1160, 720));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
  EXPECT_FALSE(window.grab().isNull());
  EXPECT_FALSE(mapped("/imageformats/"));
  EXPECT_TRUE(window.findChildren<QNetworkAccessManager *>().isEmpty());
  EXPECT_FALSE(mapped("libkorvane_qt_network"));
}

// Qt Print Support comes with the first print; a dialog closed without printing answers null.
TEST(Startup, PrintSupportComesWithTheFirstPrintAndACancelledDialogAnswersNull) {
  QWidget window;
  EXPECT_FALSE(mapped("libQt6PrintSupport"));
  SystemPrintDialog print(&window);
  int answers = 0;
  QPagedPaintDevice *device = reinterpret_cast<QPagedPaintDevice *>(1);
  print.askPrint(QStringLiteral("note"), &window, [&](QPagedPaintDevice *d) {
    ++answers;
    device = d;
  });
  EXPECT_TRUE(mapped("libQt6PrintSupport"));
  QDialog *dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }, 30000));
  dialog->reject();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, 30000));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(device, nullptr);
}
