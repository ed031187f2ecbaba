/*
 * Moves the pieces of a reply from the window's thread to a decoder on pool jobs, and turns the
 * decoded document into a result. Feed::push() queues a piece and starts a job only if none is
 * scheduled; drain() empties the queue into the decoder, and finish() drains what is left before
 * it ends the body. One mutex guards the queue and its counters, the other keeps decoder calls in
 * order. JsonReply feeds its parser piece by piece, and its result() is meant for after the end,
 * when the state of the exchange is known too.
 */
#include "web/reply_stream.h"

namespace reply_stream {

Feed::Feed(std::shared_ptr<Decoder> decoder, jobs::Pool pool, const QObject *context, std::function<void(bool)> drained)
    : decoder_(std::move(decoder)), pool_(pool), context_(context), drained_(std::move(drained)) {}

bool Feed::push(QByteArray piece) {
  bool start = false, more = true;
  {
    std::lock_guard lock(mutex_);
    queued_ += piece.size();
    queue_.push_back(std::move(piece));
    // The exchange makes one job serve many pushes: only the push that finds scheduled_ false
    // starts one. drain() clears the flag under the same lock in which it sees the queue empty, so
    // no piece is left without a job.
    start = !std::exchange(scheduled_, true);
    more = queued_ < kAhead;
    if (!more) paused_ = true;
  }
  if (start)
    jobs::start({.pool = pool_, .context = context_, .token = token_}, [self = shared_from_this()](jobs::Job &job) {
      self->drain(job);
      bool tell = false;
      {
        std::lock_guard lock(self->mutex_);
        // Resuming waits for half the limit, so taking does not flip on and off around it: a pause
        // at 8 MiB ends below 4 MiB. drain() has emptied the queue by now, so queued_ counts just
        // what was pushed since.
        tell = self->paused_ && self->queued_ < kAhead / 2;
        if (tell) self->paused_ = false;
      }
      if (tell || self->refused_) job.post([self] { self->drained_(self->refused_); });
    });
  return more;
}

void Feed::drain(const jobs::Job &job) {
  // Held for the whole loop, not per piece: two jobs popping in turn could otherwise hand their
  // pieces over out of order.
  std::lock_guard decoding(decoding_);
  for (;;) {
    QByteArray piece;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) {
        scheduled_ = false;
        return;
      }
      piece = std::move(queue_.front());
      queue_.pop_front();
    }
    // After a refusal or a cancel the loop still pops pieces, without decoding them, so that
    // queued_ falls and the memory is freed.
    if (!refused_ && !job.isCancelled() && !decoder_->take(std::string_view(piece.constData(), size_t(piece.size()))))
      refused_ = true;
    std::lock_guard lock(mutex_);
    // Subtracted after decoding, so the piece in the decoder's hands still counts towards the
    // limit.
    queued_ -= piece.size();
  }
}

void Feed::finish(bool complete, std::function<void(bool)> ended) {
  // runWhenCancelled lets this job clear the queue even after cancel(); end() is then skipped.
  jobs::start({.pool = pool_, .context = context_, .token = token_, .runWhenCancelled = true},
              [self = shared_from_this(), complete, ended = std::move(ended)](jobs::Job &job) {
                self->drain(job);
                {
                  std::lock_guard decoding(self->decoding_);
                  if (complete && !self->refused_ && !job.isCancelled()) self->decoder_->end();
                }
                job.post([self, ended] { ended(self->refused_); });
              });
}

// ---- JsonReply -----------------------------------------------------------------------

JsonReply::JsonReply(qint64 maxText) : tree_(maxText) {}

bool JsonReply::take(std::string_view piece) { return parser_.feed(piece); }

void JsonReply::end() { complete_ = parser_.finish(); }

bool JsonReply::tooLarge(const WebClient::RawReply &exchange) const {
  return tree_.tooLarge() || parser_.error() == json_stream::Parser::Error::tooLarge || exchange.tooLarge;
}

WebResult JsonReply::result(const WebClient::RawReply &exchange) {
  using Error = json_stream::Parser::Error;
  if (exchange.refused) return {exchange.refused, {}};
  const int status = exchange.status;
  // Status 0 (no answer) passes on, so that a more exact reason below, such as a body too large,
  // is reported before the general request error.
  if (status != 0 && status != 200)
    return {RequestFailure{QStringLiteral("statusCode:%1").arg(status), WebClient::requestError()}, {}};
  if (tooLarge(exchange))
    return {RequestFailure{QStringLiteral("body:too large"), WebClient::replyTooLarge()}, {}};
  // A body that is no JSON says so, whether or not it was read to its end.
  if (parser_.error() == Error::tooDeep)
    return {RequestFailure{QStringLiteral("body:too deep"), WebClient::requestError()}, {}};
  if (parser_.error() != Error::none)
    return {RequestFailure{QStringLiteral("body:not an object"), WebClient::requestError()}, {}};
  // Tested before complete_: a connection that broke off also leaves the document incomplete, and
  // would otherwise be reported as "not an object".
  if (!exchange.transportError.isEmpty() || status == 0)
    return {RequestFailure{QStringLiteral("requestError:") + exchange.transportError, WebClient::requestError()}, {}};
  if (!complete_ || !tree_.root().is_object())
    return {RequestFailure{QStringLiteral("body:not an object"), WebClient::requestError()}, {}};
  // The tree is moved out, so call result() once per reply.
  return WebClient::decodeDocument(std::move(tree_.root()));
}

}  // namespace reply_stream
