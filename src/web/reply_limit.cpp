#include "web/reply_limit.h"

#include "base/connect_guarded.h"
#include "web/http.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <algorithm>

namespace reply_limit {
namespace {
Q_LOGGING_CATEGORY(lcReply, "web.reply", QtWarningMsg)

const char *kTooLarge = "korvaneTooLarge";

// What the network thread may hold for a reply before it is read: a large
// reply then comes in pieces of this size, each handed over in a short turn
// of the window's thread, not in one long one.
constexpr qint64 kReadBuffer = 1 << 20;
// At most this much is moved into a body in one turn: on a fast connection
// the network thread may bring far more while the window's thread is busy.
constexpr qint64 kPiece = 4 << 20;

// Moves up to `most` of what the reply holds to the end of the body, without a copy between.
void take(QIODevice *reply, QByteArray &body, qint64 most) {
  const qint64 n = std::min(reply->bytesAvailable(), most);
  if (n <= 0) return;
  const qsizetype old = body.size();
  if (body.capacity() < old + n) body.reserve(std::max<qsizetype>(old + n, 2 * body.capacity()));
  body.resize(old + n);
  const qint64 got = reply->read(body.data() + old, n);
  body.resize(old + std::max<qint64>(got, 0));
}

// Watches one reply, as its child: checks the limit as the reply comes,
// takes its body one piece per turn of the event loop (a zero timer: the
// reply's many readyRead events of one turn take no more), and answers
// onTaken() once the reply finished and all of it is taken.
class Taker : public QObject {
public:
  Taker(QIODevice *reply, qint64 maxBytes, std::shared_ptr<QByteArray> body, PieceSink sink = {})
      : QObject(reply), reply_(reply), maxBytes_(maxBytes), body_(std::move(body)), sink_(std::move(sink)) {
    next_.setSingleShot(true);
    next_.setInterval(0);
    connectGuarded(&next_, &QTimer::timeout, this, lcReply, "reply piece", [this] { step(); });
    http::onMetaDataChanged(reply, this, [this] { arrived(); });
    connectGuarded(reply, &QIODevice::readyRead, this, lcReply, "reply piece", [this] { arrived(); });
    http::onFinished(reply, this, [this] {
      finished_ = true;
      arrived();
    });
  }
  void whenTaken(const QObject *context, std::function<void()> slot) {
    context_ = context;
    done_ = std::move(slot);
    if (finished_) next_.start();
  }

  void resume() {
    paused_ = false;
    if (!next_.isActive()) next_.start();
  }

private:
  bool taking() const { return body_ || sink_; }
  void arrived() {
    if (withinLimit() && taking()) {
      if (!paused_ && !next_.isActive()) next_.start();
    } else {
      answer();
    }
  }
  // Aborts the reply (which finishes it, unless it had) once it announces
  // or brings more than the limit.
  bool withinLimit() {
    if (exceeded(reply_) || !reply_->isOpen()) return false;
    const QVariant length = http::contentLength(reply_);
    const bool announced = length.isValid() && length.toLongLong() > 0;
    const qint64 held = body_ ? body_->size() : taken_ + reply_->bytesAvailable();
    if ((announced && length.toLongLong() > maxBytes_) || held > maxBytes_) {
      reply_->setProperty(kTooLarge, true);
      if (body_) *body_ = QByteArray();
      http::abort(reply_);
      return false;
    }
    if (body_ && announced && body_->isEmpty()) body_->reserve(length.toLongLong());
    return true;
  }
  void step() {
    if (withinLimit()) {
      if (body_) take(reply_, *body_, kPiece);
      else takePieces();
      if (!withinLimit()) return answer();
      if (reply_->bytesAvailable() > 0 && !paused_) return next_.start();
    }
    answer();
  }
  // Hands pieces to the sink until a turn's worth went or it asks to pause.
  void takePieces() {
    qint64 moved = 0;
    while (moved < kPiece && !paused_ && reply_->bytesAvailable() > 0) {
      QByteArray piece = reply_->read(std::min(reply_->bytesAvailable(), kReadBuffer));
      if (piece.isEmpty()) break;
      moved += piece.size();
      taken_ += piece.size();
      if (!sink_(std::move(piece))) paused_ = true;
    }
  }
  void answer() {
    if (!finished_ || !done_ || next_.isActive()) return;
    // Paused with pieces left: the rest is taken after resume().
    if (sink_ && !exceeded(reply_) && reply_->isOpen() && reply_->bytesAvailable() > 0) return;
    const auto done = std::move(done_);
    done_ = nullptr;
    if (context_) done();
  }

  QIODevice *reply_;
  qint64 maxBytes_;
  std::shared_ptr<QByteArray> body_;
  PieceSink sink_;
  qint64 taken_ = 0;
  bool paused_ = false;
  QTimer next_;
  bool finished_ = false;
  QPointer<const QObject> context_;
  std::function<void()> done_;
};
}  // namespace

void watch(QIODevice *reply, qint64 maxBytes, std::shared_ptr<QByteArray> body) {
  // Only a body read as it comes: a reply its caller reads at the end must
  // not wait for room.
  if (body) http::setReadBufferSize(reply, kReadBuffer);
  new Taker(reply, maxBytes, std::move(body));
}

void watchPieces(QIODevice *reply, qint64 maxBytes, PieceSink piece) {
  http::setReadBufferSize(reply, kReadBuffer);
  new Taker(reply, maxBytes, {}, std::move(piece));
}

void resume(QIODevice *reply) {
  for (QObject *child : reply->children())
    if (auto *taker = dynamic_cast<Taker *>(child)) return taker->resume();
}

void onTaken(QIODevice *reply, const QObject *context, std::function<void()> slot) {
  for (QObject *child : reply->children())
    if (auto *taker = dynamic_cast<Taker *>(child)) return taker->whenTaken(context, std::move(slot));
}

bool exceeded(const QIODevice *reply) { return reply->property(kTooLarge).toBool(); }
}  // namespace reply_limit
