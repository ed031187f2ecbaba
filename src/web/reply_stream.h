// A reply's body decoded as it arrives (WebClient::postStreamed): the
// window's thread takes each piece off the socket and queues it; jobs of a
// pool hand the pieces, in order, to a Decoder. At most a few megabytes wait
// in the queue: past that the window's thread stops taking until the decoder
// caught up (Qt's HTTP layer reads on meanwhile: what the decoder lags
// behind the network waits there). So a reply is never held whole once
// decoded, and no decoding runs on the window's thread.
//
// JsonReply decodes a reply of the web service ({"code", "message",
// "data"}) into a document as it comes (json_stream.h), with a size limit on
// every text, and applies the reply rules to it at the end.
#pragma once
#include "base/job.h"
#include "web/json_stream.h"
#include "web/web_client.h"

#include <QByteArray>
#include <deque>
#include <memory>
#include <mutex>

namespace reply_stream {

// Called on jobs, one call at a time.
class Decoder {
public:
  virtual ~Decoder() = default;
  // The next piece of the body; false refuses the body (nothing more is read).
  virtual bool take(std::string_view piece) = 0;
  // The body ended; not called after a refusal or when the exchange failed
  // before its end.
  virtual void end() = 0;
};

// The queue between the window's thread and the decoding jobs.
class Feed : public std::enable_shared_from_this<Feed> {
public:
  // At most this much waits for the decoder before taking pauses.
  static constexpr qint64 kAhead = qint64(8) << 20;
  // drained(refused) runs on the window's thread (while context lives) after
  // a pause, once the decoder caught up, or once it refused the body.
  Feed(std::shared_ptr<Decoder> decoder, jobs::Pool pool, const QObject *context, std::function<void(bool)> drained);
  // Window's thread: queues a piece; false when taking should pause.
  bool push(QByteArray piece);
  // Window's thread, after the last piece: ended(refused) once the decoder
  // took everything (and its end, when complete).
  void finish(bool complete, std::function<void(bool refused)> ended);
  // Stops decoding (the caller is gone): queued pieces are dropped.
  void cancel() { token_.cancel(); }

private:
  void drain(const jobs::Job &job);

  std::shared_ptr<Decoder> decoder_;
  jobs::Pool pool_;
  const QObject *context_;
  std::function<void(bool)> drained_;
  jobs::CancelToken token_;
  std::mutex mutex_;  // the queue
  std::deque<QByteArray> queue_;
  qint64 queued_ = 0;
  bool scheduled_ = false;  // a job is on its way to drain the queue
  bool paused_ = false;     // push() said to pause
  std::mutex decoding_;     // one decoder call at a time
  std::atomic_bool refused_{false};
};

// A JSON reply of the web service.
class JsonReply : public Decoder {
public:
  // Texts over maxText bytes refuse the reply (as too large).
  explicit JsonReply(qint64 maxText);
  // The parser holds the tree: neither moves.
  JsonReply(const JsonReply &) = delete;
  JsonReply &operator=(const JsonReply &) = delete;
  // Set what is detached or cut before the first piece.
  json_stream::TreeBuilder &tree() { return tree_; }
  bool take(std::string_view piece) override;
  void end() override;
  // The reply rules on the exchange and the document read (WebClient::decode's
  // answers; a reply refused as too large answers WebClient::replyTooLarge()).
  // The document's data is moved out.
  WebResult result(const WebClient::RawReply &exchange);
  // Whether the reply was refused as too large (a text, a key, or the whole).
  bool tooLarge(const WebClient::RawReply &exchange) const;

private:
  json_stream::TreeBuilder tree_;
  json_stream::Parser parser_{tree_};
  bool complete_ = false;
};

}  // namespace reply_stream
