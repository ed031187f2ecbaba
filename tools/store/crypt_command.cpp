/*
 * Offers digests, encryption and decryption as shell commands, along with the two password
 * operations that work on the note store. runWithoutStore returns an exit code for what it handles
 * itself and none for set-password and retry, which are left to runOnStore and its NoteMachine.
 * Results go to stdout and messages to stderr. The exit code is 2 for bad arguments, 1 for failed
 * work and 3 when a wait on the store runs out.
 */
#include "crypt_command.h"
#include "dataMachine/note_services.h"

#include "dataMachine/machine.h"
#include "dataMachine/sync_service.h"
#include "web/encrypt_data.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <cstdio>

namespace {
// Hands the code back so that callers can report and return in one statement.
int cryptFail(const QString &msg, int code) {
  std::fprintf(stderr, "korvane-store crypt: %s\n", qPrintable(msg));
  return code;
}

int cryptUsage() {
  std::fprintf(stderr,
               "usage: korvane-store crypt md5 TEXT | encrypt MD5KEY TEXT | decrypt MD5KEY CIPHER |\n"
               "                           upload MD5KEY < CONTENT | download MD5KEY < ITEMS |\n"
               "       korvane-store [--data DIR] crypt set-password PASSWORD | retry\n");
  return 2;
}

void printLine(const QString &text) { std::printf("%s\n", text.toUtf8().constData()); }

// Reads to the end of the input. A stdin that cannot be opened looks the same as an empty one.
QByteArray readStdin() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return {};
  return in.readAll();
}

// A digest text given on the command line; only the form md5key has is a key.
bool keyArgument(const QString &text) { return EncryptData::isMd5Hex(text); }
}  // namespace

namespace crypt_command {
std::optional<int> runWithoutStore(const QStringList &args) {
  if (args.isEmpty()) return cryptUsage();
  const QString &what = args[0];
  // Decided by the first word alone; runOnStore checks the number of arguments.
  if (what == QLatin1String("set-password") || what == QLatin1String("retry")) return std::nullopt;
  // Handled before the key check because its argument is any text, not a digest.
  if (what == QLatin1String("md5")) {
    if (args.size() != 2) return cryptUsage();
    printLine(EncryptData::generateMD5(args[1]));
    return 0;
  }
  // A missing key gives the usage text, a malformed one its own message. This comes before the
  // operation is looked at, so an unknown word with a malformed key gets the key message.
  if (args.size() < 2 || !keyArgument(args[1])) {
    if (args.size() >= 2) return cryptFail(QStringLiteral("MD5KEY must be 32 lower-case hexadecimal digits"), 2);
    return cryptUsage();
  }
  // Serves upload and download; encrypt and decrypt pass the same key and counter block to
  // EncryptData directly.
  const NoteCipher cipher(args[1], Deployment::current().counterBlock());
  try {
    if (what == QLatin1String("encrypt") && args.size() == 3) {
      printLine(EncryptData::encryptAES(args[2], args[1], Deployment::current().counterBlock()));
      return 0;
    }
    if (what == QLatin1String("decrypt") && args.size() == 3) {
      printLine(EncryptData::decryptAES(args[2], args[1], Deployment::current().counterBlock()));
      return 0;
    }
    if (what == QLatin1String("upload") && args.size() == 2) {
      // The input is not trimmed, so a newline that the shell puts at its end becomes part of the
      // content.
      const QString content = QString::fromUtf8(readStdin());
      std::printf("%s\n", paragraph_items::toJson(cipher.convertContent(content)).dump().c_str());
      return 0;
    }
    if (what == QLatin1String("download") && args.size() == 2) {
      const OJson list = OJson::parse(readStdin().toStdString(), nullptr, false);
      if (list.is_discarded()) return cryptFail(QStringLiteral("the input is not JSON"), 1);
      QString why;
      const std::optional<ParagraphItems> items = paragraph_items::readContents(list, &why);
      if (!items) return cryptFail(why, 1);
      const QByteArray out = cipher.convertContentToString(*items).toUtf8();
      // Written by length and without an added newline, so that the output is just the decrypted
      // content.
      std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
      return 0;
    }
  } catch (const CryptoError &e) {
    // A CryptoError from any of the four operations becomes a message and exit code 1.
    return cryptFail(QString::fromUtf8(e.what()), 1);
  }
  return cryptUsage();
}

int runOnStore(NoteMachine &m, const QStringList &args) {
  if (args.size() == 2 && args[0] == QLatin1String("set-password")) {
    // A password that cannot open the account's notes is refused, as on the account page.
    std::optional<QVariantMap> checked;
    NoteServices::of(m).sync().checkSyncPassword(args[1], [&](const QVariantMap &r) { checked = r; });
    // 10 * 60 * 1000 milliseconds are ten minutes. The loop has to be turned for the check to
    // finish, and the local optional shows when it has.
    QDeadlineTimer deadline(10 * 60 * 1000);
    while (!checked && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!checked) return cryptFail(QStringLiteral("the password check did not finish in time"), 3);
    // Returning here comes before setMd5key, so a refused password is not set.
    if (checked->value(QStringLiteral("status")) != QLatin1String("OK"))
      return cryptFail(checked->value(QStringLiteral("msg")).toString(), 1);
    // Setting a password that changes nothing is still a success; the difference shows only in the
    // printed flag.
    const bool changed = NoteServices::of(m).sync().setMd5key(args[1]);
    std::printf("%s\n", OJson{{"changed", changed}}.dump().c_str());
    return 0;
  }
  if (args.size() == 1 && args[0] == QLatin1String("retry")) {
    // An empty optional means the walk is still running, while an empty list means it ended with
    // nothing rewritten.
    std::optional<QStringList> rewritten;
    NoteServices::of(m).sync().checkAllNoteDecrypt([&](const QStringList &ids) { rewritten = ids; });
    // The walk yields between slices of notes; a stuck loop ends the tool.
    QDeadlineTimer deadline(10 * 60 * 1000);
    while (!rewritten && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!rewritten) return cryptFail(QStringLiteral("the retry did not finish in time"), 3);
    // Started as an array so that an empty result prints as [] and not as null.
    OJson ids = OJson::array();
    for (const QString &id : *rewritten) ids.push_back(jsonutil::toStd(id));
    std::printf("%s\n", OJson{{"rewritten", ids}}.dump().c_str());
    return 0;
  }
  return cryptUsage();
}
}  // namespace crypt_command
