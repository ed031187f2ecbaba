// Recording stand-ins of the toast and dialog services for tests: they show
// nothing and keep every request; a test answers a dialog through its callback.
#pragma once
#include "ui_kit/dialog_service.h"
#include "ui_kit/toast.h"

#include <QList>
#include <QWidget>

class RecordingToasts : public ToastService {
public:
  struct Entry {
    ToastKind kind;
    QString text;
  };
  void show(ToastKind kind, const QString &text) override { shown.append({kind, text}); }
  QList<Entry> shown;
};

class RecordingDialogs : public DialogService {
public:
  enum class Kind { confirm, input, choose, secret };
  struct Request {
    Kind kind;
    QString title;
    QString text;  // confirm: the text; input: the hint
    QString initial;
    QStringList options;
    int current = -1;
    ConfirmDone onConfirm;
    InputDone onInput;
    ChoiceDone onChoose;
    QString confirmCaption;
    QWidget *content = nullptr;
  };
  void confirm(const QString &title, const QString &text, ConfirmDone done) override {
    requests.append({Kind::confirm, title, text, {}, {}, -1, std::move(done), {}, {}});
  }
  void input(const QString &title, const QString &hint, const QString &initial, InputDone done) override {
    requests.append({Kind::input, title, hint, initial, {}, -1, {}, std::move(done), {}});
  }
  void choose(const QString &title, const QStringList &options, int current, ChoiceDone done,
              const ChooseOptions &extra = {}) override {
    requests.append({Kind::choose, title, {}, {}, options, current, {}, {}, std::move(done), extra.confirmCaption,
                     extra.content});
  }
  // The answer goes to onInput.
  void secret(InputDone done) override {
    requests.append({Kind::secret, QStringLiteral("请输入访问密码"), {}, {}, {}, -1, {}, std::move(done), {}, {}, nullptr});
  }
  ~RecordingDialogs() override {
    for (const Request &r : requests)
      if (r.content && !r.content->parent()) delete r.content;
  }
  QList<Request> requests;
};
