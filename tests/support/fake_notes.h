// FakeNotes: the fake web service's note store, one per account. It answers
// "/doc/check-user", "/doc/check-all", "/doc/list", "/doc/save" and
// "/doc/check" so that two data folders can sync through it: check-all names
// every id whose time differs or that one side lacks; an exchanged note takes
// the newer of the two versions (a note deleted on the service stays
// deleted) and the service's time of that exchange as its updateTime. The
// change sends ("/doc/line/save", "/doc/extra-save", "/doc/recycle/save",
// "/doc/like/save", "/tag/save", "/doc/delete") change the service's version
// of a note it holds and stamp it, so the other devices' next check-all names it.
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

class FakeNotes {
public:
  using Json = nlohmann::json;
  // A service answer: code 0 with data, or another code with a message.
  struct Answer {
    int code = 0;
    std::string message;
    Json data;
  };
  // Whether the path (below "/api") is one of the note store's.
  static bool serves(const QString &path);
  Answer serve(const QString &account, const QString &path, const Json &body);
  // Whether the path is one of the change sends.
  static bool takesChanges(const QString &path);
  // A change send applied; the service's time it took (none when no held
  // note changed).
  std::optional<qint64> change(const QString &account, const QString &path, const Json &body);

  // The account's notes as the service keeps them (the returned-note form).
  QStringList ids(const QString &account) const;
  std::optional<Json> note(const QString &account, const QString &id) const;
  // Puts a note as the service's own version (updateTime: now).
  void put(const QString &account, Json note);
  // The time of the account's last change on the service.
  qint64 lastSync(const QString &account) const;

private:
  struct Store {
    std::map<std::string, Json> notes;
    std::vector<std::string> order;  // ids in the order first stored
    std::vector<std::string> tags;   // every tag a live note was stored with, in order
    qint64 lastSync = 0;
  };
  qint64 tick();
  // One record exchanged: the version kept and to be returned.
  Json exchange(Store &store, const Json &record, qint64 syncTime, bool &ok);
  void keep(Store &store, Json note);
  // The changed paragraph or stroke items put into a held list by index; an
  // item of a removed one (content "" or null) cuts the list there.
  static void putItems(Json &list, const Json &items);
  Json withChilds(const Store &store, Json note) const;
  QHash<QString, Store> accounts_;
  qint64 clock_ = 0;
};
