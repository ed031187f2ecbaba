// Recording stand-ins of the toast and dialog services for tests: they show
// nothing and keep every request; a test answers a dialog through its callback
// (after checking that the request's context is still alive, as the real one does).
#pragma once
#include "ui_kit/dialog_service.h"
#include "ui_kit/toast.h"

#include <QList>
#include <QPointer>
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
  enum class Kind { confirm, input, choose, secret, color, specificColor };
  struct Request {
    Kind kind;
    QString title;
    QString text;  // confirm: the text; input: the hint
    QString initial;
    QStringList options;
    int current = -1;
    QPointer<const QObject> context;
    bool tied = false;
    ConfirmDone onConfirm;
    InputDone onInput;
    ChoiceDone onChoose;
    QString confirmCaption;
    QWidget *content = nullptr;
    std::optional<QColor> startColor{};
    ColorDone onColor{};
    int maxLength = 0;                  // input: the field's limit (0: none)
    std::function<void(int)> onMark{};  // choose: a marked option
    // Whether an answer may still be given (no context, or the context is alive).
    bool contextAlive() const { return !tied || context; }
  };
  void confirm(const QString &title, const QString &text, const QObject *context, ConfirmDone done) override {
    requests.append({Kind::confirm, title, text, {}, {}, -1, context, context != nullptr, std::move(done), {}, {}});
  }
  void input(const QString &title, const QString &hint, const QString &initial, const QObject *context,
             InputDone done, const InputOptions &extra = {}) override {
    requests.append({Kind::input, title, hint, initial, {}, -1, context, context != nullptr, {}, std::move(done), {}});
    requests.last().maxLength = extra.maxLength;
  }
  void choose(const QString &title, const QStringList &options, int current, const QObject *context,
              ChoiceDone done, const ChooseOptions &extra = {}) override {
    requests.append({Kind::choose, title, {}, {}, options, current, context, context != nullptr, {}, {},
                     std::move(done), extra.confirmCaption, extra.content});
    requests.last().onMark = extra.onMark;
  }
  // The answer goes to onInput.
  void secret(const QObject *context, InputDone done) override {
    requests.append({Kind::secret, QStringLiteral("请输入访问密码"), {}, {}, {}, -1, context, context != nullptr, {},
                     std::move(done), {}, {}, nullptr});
  }
  void color(std::optional<QColor> start, const QObject *context, ColorDone done) override {
    Request r{Kind::color, QString(), {}, {}, {}, -1, context, context != nullptr, {}, {}, {}};
    r.startColor = start;
    r.onColor = std::move(done);
    requests.append(std::move(r));
  }
  // The answer goes to onColor; startColor is the theme colour.
  void specificColor(QColor themeColor, const QObject *context, ColorDone done) override {
    Request r{Kind::specificColor, QString(), {}, {}, {}, -1, context, context != nullptr, {}, {}, {}};
    r.startColor = themeColor;
    r.onColor = std::move(done);
    requests.append(std::move(r));
  }
  ~RecordingDialogs() override {
    for (const Request &r : requests)
      if (r.content && !r.content->parent()) delete r.content;
  }
  QList<Request> requests;
};
