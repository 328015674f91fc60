#include "http/HttpServer.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "http/ConnectionTable.h"

namespace service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

struct Shared {
  const HttpServerConfig& config;
  const HttpServer::Handler& handler;
  const HttpServer::ErrorPage& errorPage;
  const HttpServer::Logger& logger;
  ConnectionTable& table;
  const std::atomic<bool>& draining;
  // Called by the connection that leaves the table empty.
  std::function<void()> lastClosed;
};

std::int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a client counts against: its IPv4 address, or the /64 of its IPv6 one.
std::string addressKey(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return addressKey(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    return std::string(bytes.begin(), bytes.end());
  }
  const auto bytes = address.to_v6().to_bytes();
  return "6" + std::string(bytes.begin(), bytes.begin() + 8);
}

// One request as it is read: the request line, the header fields and the body, in buffers that keep
// their room from one request to the next, so that reading a request allocates nothing once a
// connection has seen a few.
struct Incoming {
  struct Field {
    http::field known;
    std::uint32_t name, nameLength, value, valueLength;  // places in `text`
  };
  http::verb verb = http::verb::unknown;
  unsigned version = 11;
  std::string text;  // the method, the target, then each field's name and value
  std::uint32_t methodLength = 0, targetLength = 0;
  std::vector<Field> fields;

  void clear() {
    text.clear();
    fields.clear();
  }
  std::string_view method() const { return std::string_view(text).substr(0, methodLength); }
  std::string_view target() const { return std::string_view(text).substr(methodLength, targetLength); }
  std::string_view nameOf(const Field& f) const {
    return std::string_view(text).substr(f.name, f.nameLength);
  }
  std::string_view valueOf(const Field& f) const {
    return std::string_view(text).substr(f.value, f.valueLength);
  }
  // The first field of that name, "" if none.
  std::string_view operator[](http::field known) const {
    for (const Field& f : fields) {
      if (f.known == known) return valueOf(f);
    }
    return {};
  }
  std::string_view find(std::string_view name) const {
    for (const Field& f : fields) {
      const std::string_view candidate = nameOf(f);
      if (beast::iequals(beast::string_view(candidate.data(), candidate.size()),
                         beast::string_view(name.data(), name.size()))) {
        return valueOf(f);
      }
    }
    return {};
  }
  std::size_t count(http::field known) const {
    return static_cast<std::size_t>(
        std::count_if(fields.begin(), fields.end(), [known](const Field& f) { return f.known == known; }));
  }
};

// Beast's parser, writing into an Incoming and the request's body.
class RequestReader final : public http::basic_parser<true> {
 public:
  RequestReader(Incoming& in, std::string& body) : in_(in), body_(body) {}

 private:
  static std::uint32_t size32(std::size_t n) { return static_cast<std::uint32_t>(n); }

  void on_request_impl(http::verb verb, beast::string_view method, beast::string_view target, int version,
                       beast::error_code&) override {
    in_.verb = verb;
    in_.version = static_cast<unsigned>(version);
    in_.text.append(method.data(), method.size());
    in_.text.append(target.data(), target.size());
    in_.methodLength = size32(method.size());
    in_.targetLength = size32(target.size());
  }
  void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}
  void on_field_impl(http::field known, beast::string_view name, beast::string_view value,
                     beast::error_code&) override {
    const auto at = size32(in_.text.size());
    in_.text.append(name.data(), name.size());
    in_.text.append(value.data(), value.size());
    in_.fields.push_back({known, at, size32(name.size()), at + size32(name.size()), size32(value.size())});
  }
  void on_header_impl(beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code&) override {
    if (length) body_.reserve(static_cast<std::size_t>(*length));
  }
  std::size_t on_body_impl(beast::string_view bytes, beast::error_code&) override {
    body_.append(bytes.data(), bytes.size());
    return bytes.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view bytes, beast::error_code&) override {
    body_.append(bytes.data(), bytes.size());
    return bytes.size();
  }
  void on_finish_impl(beast::error_code&) override {}

  Incoming& in_;
  std::string& body_;
};

std::string_view lookupHeader(const void* source, std::string_view name) {
  return static_cast<const Incoming*>(source)->find(name);
}

// True for a fault of the client's HTTP (answered with 400/413/431), false for a socket
// error, a time-out or the client going away (the connection is just closed).
bool isProtocolError(const beast::error_code& ec) {
  static const auto& httpCategory = make_error_code(http::error::end_of_stream).category();
  return ec.category() == httpCategory && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

// A body length that a proxy in front of us could read differently from us, the root of request
// smuggling (RFC 9112 6.1, 6.3): any Transfer-Encoding other than one lone "chunked", one beside a
// Content-Length, or one on HTTP/1.0. Such a request gets 400 and its connection is closed.
bool ambiguousFraming(const Incoming& in) {
  if (in.count(http::field::transfer_encoding) == 0) return false;
  if (in.version < 11 || in.count(http::field::content_length) > 0) return true;
  int codings = 0;
  bool chunked = false;
  for (const auto& field : in.fields) {
    if (field.known != http::field::transfer_encoding) continue;
    std::string_view list = in.valueOf(field);
    while (!list.empty()) {
      const auto comma = list.find(',');
      std::string_view item = list.substr(0, comma);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (item.empty()) continue;  // empty list elements are allowed
      ++codings;
      chunked = beast::iequals(beast::string_view(item.data(), item.size()), "chunked");
    }
  }
  return codings != 1 || !chunked;
}

// A header line that begins with a space or a tab continues the line before it (obs-fold). A front
// end may read it as a line of its own, so it is refused rather than joined (RFC 9112 5.2).
bool hasObsFold(std::string_view header) {
  for (auto at = header.find("\r\n"); at != std::string_view::npos; at = header.find("\r\n", at + 2)) {
    if (at + 2 < header.size() && (header[at + 2] == ' ' || header[at + 2] == '\t')) return true;
  }
  return false;
}

int statusFor(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::header_limit) return 431;
  return 400;
}

template <class Stream>
class Session final : public std::enable_shared_from_this<Session<Stream>>, public Connection {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  template <class... Args>
  explicit Session(const Shared& shared, Args&&... streamArgs)
      : shared_(shared), stream_(std::forward<Args>(streamArgs)...) {}

  ~Session() {
    // First of all: the table may be calling closeSoon() on us right now.
    if (shared_.table.remove(*this) == 0 && shared_.draining) shared_.lastClosed();
  }

  // The client's address as text, for every request of this connection.
  void setPeer(std::string address) { peer_ = std::move(address); }

  void start() {
    asio::dispatch(stream_.get_executor(),
                   beast::bind_front_handler(&Session::begin, this->shared_from_this()));
  }

  // Both run under the table's lock: the last reference must go with the posted work, never here,
  // or the destructor would wait for the lock held by its own thread.
  void closeSoon() override {
    auto self = this->weak_from_this().lock();
    if (!self) return;  // on its way out
    auto executor = stream_.get_executor();
    asio::post(executor, [self = std::move(self)] { self->closeNow(); });
  }

  void drainSoon() override {
    auto self = this->weak_from_this().lock();
    if (!self) return;
    auto executor = stream_.get_executor();
    asio::post(executor, [self = std::move(self)] {
      // Waiting for a request that has not begun: stop waiting. A request already (partly) here
      // goes on, and its answer closes the connection.
      if (self->state() == kIdle) {
        beast::error_code ignored;
        self->tcp().socket().cancel(ignored);
      }
    });
  }

 private:
  const HttpServerConfig& config() const { return shared_.config; }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }
  bool draining() const { return shared_.draining.load(std::memory_order_relaxed); }

  // Moves this connection to `to`; false once the table has chosen to close it.
  bool become(State to) {
    const State now = state();
    return now != kClosing && (now == to || enter(now, to));
  }

  void begin() {
    if constexpr (kTls) {
      tcp().expires_after(config().headerTimeout);
      stream_.async_handshake(asio::ssl::stream_base::server,
                              beast::bind_front_handler(&Session::onHandshake, this->shared_from_this()));
    } else {
      waitForRequest();
    }
  }

  void onHandshake(beast::error_code ec) {
    if (ec) return closeNow();
    waitForRequest();
  }

  // The idle wait: nothing of the next request has arrived yet.
  void waitForRequest() {
    // Cleared, not freed: the next request reuses the room.
    incoming_.clear();
    request_.method.clear();
    request_.path.clear();
    request_.query.clear();
    request_.contentType.clear();
    request_.body.clear();
    parser_.emplace(incoming_, request_.body);
    parser_->header_limit(static_cast<std::uint32_t>(config().maxHeaderBytes));
    parser_->body_limit(config().maxBodyBytes);
    if (buffer_.size() > 0) {  // a pipelined request is already here
      if (!become(kReading)) return closeNow();
      return readHeader();
    }
    if (draining() && !bytesWaiting()) return closeGracefully();
    if (!become(kIdle)) return closeNow();
    tcp().expires_after(config().idleTimeout);
    stream_.async_read_some(buffer_.prepare(2048),
                            beast::bind_front_handler(&Session::onFirstBytes, this->shared_from_this()));
  }

  bool bytesWaiting() {
    beast::error_code ec;
    return tcp().socket().available(ec) > 0 && !ec;
  }

  void onFirstBytes(beast::error_code ec, std::size_t bytes) {
    buffer_.commit(bytes);
    if (ec) {
      // The wait was called off by stop(): a request that has just come in is still served.
      if (ec == asio::error::operation_aborted && draining() && state() == kIdle && bytesWaiting())
        return waitForRequest();
      return closeNow();
    }
    if (!become(kReading)) return closeNow();  // closed to make room for another
    readHeader();
  }

  void readHeader() {
    tcp().expires_after(config().headerTimeout);
    parseHeader();
  }

  // Reads until the whole header is here, then parses it at once: that way the raw lines can be
  // checked for obs-fold first, which the parser would quietly turn into spaces.
  void parseHeader() {
    const auto data = buffer_.data();
    const std::string_view raw(static_cast<const char*>(data.data()), data.size());
    const auto end = raw.find("\r\n\r\n");
    if (end != std::string_view::npos) {
      if (hasObsFold(raw.substr(0, end + 2))) return refuse(http::error::bad_value);
      beast::error_code ec;
      buffer_.consume(parser_->put(data, ec));
      if (!ec && !parser_->is_header_done()) ec = http::error::partial_message;
      if (ec) return refuse(ec == http::error::partial_message ? http::error::bad_value : ec);
      return onHeader();
    }
    if (raw.size() > config().maxHeaderBytes) return refuse(http::error::header_limit);
    stream_.async_read_some(buffer_.prepare(4096),
                            beast::bind_front_handler(&Session::onHeaderBytes, this->shared_from_this()));
  }

  void onHeaderBytes(beast::error_code ec, std::size_t bytes) {
    if (ec) return closeNow();
    buffer_.commit(bytes);
    parseHeader();
  }

  void onHeader() {
    if (!become(kBusy)) return closeNow();
    request_.method.assign(incoming_.method());
    const std::string_view target = incoming_.target();
    const auto question = target.find('?');
    request_.path.assign(target.substr(0, question));
    if (question != std::string_view::npos) request_.query.assign(target.substr(question + 1));
    request_.contentType.assign(incoming_[http::field::content_type]);
    request_.remoteAddress.assign(peer_);
    if (ambiguousFraming(incoming_)) return refuse(http::error::bad_transfer_encoding);
    const std::string_view expect = incoming_[http::field::expect];
    if (beast::iequals(beast::string_view(expect.data(), expect.size()), "100-continue") &&
        !parser_->is_done()) {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      tcp().expires_after(config().bodyTimeout);
      asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                        beast::bind_front_handler(&Session::onContinueSent, this->shared_from_this()));
      return;
    }
    readBody();
  }

  void onContinueSent(beast::error_code ec, std::size_t) {
    if (ec) return closeNow();
    readBody();
  }

  void readBody() {
    if (parser_->is_done()) return answer();
    tcp().expires_after(config().bodyTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&Session::onBody, this->shared_from_this()));
  }

  void onBody(beast::error_code ec, std::size_t) {
    if (ec) return refuse(ec);
    answer();
  }

  void answer() {
    const auto start = std::chrono::steady_clock::now();
    request_.headerLookup = &lookupHeader;
    request_.headerSource = &incoming_;
    HttpResponse response;
    try {
      shared_.handler(request_, response);
    } catch (...) {
      response = HttpResponse{};
      shared_.errorPage(500, response);
    }
    request_.headerLookup = nullptr;
    const bool keepAlive = parser_->keep_alive();
    const bool head = incoming_.verb == http::verb::head;
    const unsigned version = incoming_.version;
    if (response.deferred) return answerLater(std::move(response.deferred), start, keepAlive, head, version);
    log(response, start);
    send(std::move(response), keepAlive, head, version);
  }

  void answerLater(std::function<void(HttpReply)> later, std::chrono::steady_clock::time_point start,
                   bool keepAlive, bool head, unsigned version) {
    // Nothing more is read from this connection until the answer is back, so a pipelined
    // request stays in the buffer and answers keep their order. The answer counts as work of
    // the io context, so that a stop waits for it.
    auto self = this->shared_from_this();
    auto work = asio::prefer(stream_.get_executor(), asio::execution::outstanding_work.tracked);
    try {
      later([self, work, start, keepAlive, head, version](HttpResponse done) {
        asio::post(work, [self = std::move(self), done = std::move(done), start, keepAlive, head,
                          version]() mutable {
          // Deferred in turn: its next step runs here, on the connection's own io thread.
          if (done.deferred)
            return self->answerLater(std::move(done.deferred), start, keepAlive, head, version);
          self->log(done, start);
          self->send(std::move(done), keepAlive, head, version);
        });
      });
    } catch (...) {
      closeNow();
    }
  }

  // A request we cannot read: answer protocol faults, drop the rest.
  void refuse(const beast::error_code& ec) {
    if (!isProtocolError(ec)) return closeNow();
    if (!become(kBusy)) return closeNow();
    const auto start = std::chrono::steady_clock::now();
    if (request_.method.empty()) request_.method = "-";
    if (request_.path.empty()) request_.path = "-";
    HttpResponse response;
    shared_.errorPage(statusFor(ec), response);
    log(response, start);
    send(std::move(response), false, false, 11);
  }

  void log(const HttpResponse& response, std::chrono::steady_clock::time_point start) {
    if (!shared_.logger) return;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    shared_.logger(request_, response, ms);
  }

  void send(HttpResponse&& response, bool keepAlive, bool head, unsigned version) {
    touch(nowNanoseconds());
    // While stopping, each answer is the connection's last.
    keepAlive = keepAlive && !draining();
    if (response.keep) {
      kept_ = std::move(response.keep);
      bodyView_ = response.sharedBody;
    } else {
      body_ = std::move(response.body);
      bodyView_ = body_;
    }
    // Written here rather than through a header object: the room of `head_` is kept, so an
    // answer costs no allocation for its header.
    head_.assign(version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ");
    appendNumber(head_, static_cast<std::uint64_t>(response.status));
    head_.push_back(' ');
    const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
    head_.append(reason.data(), reason.size());
    head_.append("\r\n");
    if (!response.contentType.empty()) appendField(head_, "Content-Type", response.contentType);
    for (const auto& [name, value] : response.headers) appendField(head_, name, value);
    // 304 has no body and tells no length; HEAD tells the length GET would send.
    if (response.status != 304) {
      head_.append("Content-Length: ");
      appendNumber(head_, bodyView_.size());
      head_.append("\r\n");
    }
    if (version == 10 && keepAlive) head_.append("Connection: keep-alive\r\n");
    if (version != 10 && !keepAlive) head_.append("Connection: close\r\n");
    head_.append("\r\n");
    if (head || response.status == 304) bodyView_ = {};
    tcp().expires_after(config().bodyTimeout);
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_),
                                                    asio::buffer(bodyView_.data(), bodyView_.size())};
    asio::async_write(stream_, buffers,
                      beast::bind_front_handler(&Session::onSent, this->shared_from_this(), keepAlive));
  }

  static void appendNumber(std::string& out, std::uint64_t n) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, end);
  }

  // Our own fields only; a value that could end its line early is dropped, never sent.
  static void appendField(std::string& out, std::string_view name, std::string_view value) {
    if (name.find_first_of("\r\n:") != std::string_view::npos ||
        value.find_first_of("\r\n") != std::string_view::npos)
      return;
    out.append(name);
    out.append(": ");
    out.append(value);
    out.append("\r\n");
  }

  void onSent(bool keepAlive, beast::error_code ec, std::size_t) {
    kept_.reset();
    body_.clear();
    bodyView_ = {};
    if (ec) return closeNow();
    if (keepAlive) return waitForRequest();
    closeGracefully();
  }

  void closeGracefully() {
    if constexpr (kTls) {
      tcp().expires_after(std::chrono::seconds(2));
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
    } else {
      beast::error_code ignored;
      tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
      drained_ = 0;
      tcp().expires_after(std::chrono::seconds(2));
      drain();
    }
  }

  // Reads what the client still sends (a refused body, say) before closing: closing with unread
  // bytes resets the connection, and the client could lose the answer it was sent.
  void drain() {
    buffer_.clear();
    tcp().async_read_some(buffer_.prepare(4096),
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t bytes) {
                            self->drained_ += bytes;
                            if (ec || self->drained_ > 1024 * 1024) return self->closeNow();
                            self->drain();
                          });
  }

  void closeNow() {
    beast::error_code ignored;
    tcp().socket().close(ignored);
  }

  const Shared& shared_;
  Stream stream_;
  beast::flat_buffer buffer_;
  Incoming incoming_;
  std::optional<RequestReader> parser_;
  std::string head_;  // the answer's status line and header
  std::string peer_;
  std::string body_;
  std::shared_ptr<const void> kept_;
  std::string_view bodyView_;
  std::size_t drained_ = 0;
  HttpRequest request_;
};

// Forward-secret key exchange with an AEAD cipher only, TLS 1.2 at least; TLS 1.3's suites are all
// of that kind. The server's order decides, but a client that puts ChaCha20 first (a phone without
// AES instructions) gets it.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305";
constexpr const char* kTls13Suites =
    "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256";

}  // namespace

struct HttpServer::Impl {
  Impl(HttpServerConfig c, Handler h, ErrorPage e, Logger l)
      : config(std::move(c)),
        handler(std::move(h)),
        errorPage(std::move(e)),
        logger(std::move(l)),
        table(config.maxConnections, config.maxConnectionsPerAddress),
        shared{config, handler, errorPage, logger, table, draining, [this] { onLastClosed(); }} {
    for (auto& context : contexts) guards.emplace_back(context->get_executor());
  }

  ~Impl() {
    // Sessions destroyed with the io contexts below must not post into them.
    tornDown = true;
    for (auto& c : contexts) c->stop();
  }

  static std::vector<std::unique_ptr<asio::io_context>> makeContexts(int threads) {
    std::vector<std::unique_ptr<asio::io_context>> out;
    for (int i = 0; i < std::max(threads, 1); ++i) out.push_back(std::make_unique<asio::io_context>(1));
    return out;
  }

  void accept() {
    asio::io_context& target = *contexts[next++ % contexts.size()];
    acceptor.async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
      if (!ec) admit(std::move(socket));  // also while stopping: this client has sent its request
      if (!acceptor.is_open() || draining) return;
      if (ec) return backOff(ec);
      // Then whatever else waits, without a trip through the reactor each: under a flood of
      // connects the clients behind it wait less.
      if (!acceptWaiting(64, ec) && ec != asio::error::would_block && ec != asio::error::try_again)
        return backOff(ec);
      accept();
    });
  }

  // Accepts up to `most` connections that are already waiting (the acceptor is non-blocking); false
  // with `ec` set once one fails, would_block when none is left.
  bool acceptWaiting(std::size_t most, beast::error_code& ec) {
    for (std::size_t i = 0; i < most; ++i) {
      tcp::socket socket(*contexts[next++ % contexts.size()]);
      acceptor.accept(socket, ec);
      if (ec) return false;
      admit(std::move(socket));
    }
    return true;
  }

  // Out of descriptors: close the connection idle the longest to make room, then try again; never
  // spin on an accept that keeps failing.
  void backOff(const beast::error_code& ec) {
    const bool outOfFiles = ec == asio::error::no_descriptors || ec.value() == ENFILE;
    const bool freed = outOfFiles && table.closeOldestIdle();
    retry.expires_after(std::chrono::milliseconds(freed ? 5 : 50));
    retry.async_wait([this](beast::error_code waitEc) {
      if (!waitEc && !draining) accept();
    });
  }

  void admit(tcp::socket socket) {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec);
    if (ec) return;  // gone already
    socket.set_option(tcp::no_delay(true), ec);
    auto start = [&](auto session) {
      session->key = addressKey(peer.address());
      session->setPeer(peer.address().to_string());
      // No room and nothing idle to make it: the connection is closed as it is dropped.
      if (table.admit(*session, nowNanoseconds())) session->start();
    };
    if (tlsContext) {
      start(std::make_shared<Session<TlsStream>>(shared, std::move(socket), *tlsContext));
    } else {
      start(std::make_shared<Session<PlainStream>>(shared, std::move(socket)));
    }
  }

  // On the first io context: stop accepting (taking in what already waits in the backlog: those
  // clients have sent their requests), call idle connections off, and let the rest finish.
  void beginDrain() {
    if (drainStarted) return;
    drainStarted = true;
    beast::error_code ec;
    retry.cancel();
    if (acceptor.is_open()) {
      acceptWaiting(4096, ec);
      acceptor.close(ec);
    }
    table.drainAll();
    for (auto& guard : guards) guard.reset();
    if (table.size() == 0 || config.drainTimeout.count() == 0) return stopAll();
    watchdog.expires_after(config.drainTimeout);
    watchdog.async_wait([this](beast::error_code waitEc) {
      if (!waitEc) stopAll();
    });
  }

  void onLastClosed() {
    if (tornDown) return;
    asio::post(*contexts[0], [this] { watchdog.cancel(); });
  }

  void stopAll() {
    for (auto& c : contexts) c->stop();
  }

  void runLoop(asio::io_context& ioc) {
    for (;;) {
      try {
        ioc.run();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "io thread error: %s\n", e.what());
      }
    }
  }

  HttpServerConfig config;
  Handler handler;
  ErrorPage errorPage;
  Logger logger;
  std::atomic<bool> draining{false};
  std::atomic<bool> tornDown{false};
  // Before the io contexts: sessions left in them at destruction still use these.
  ConnectionTable table;
  Shared shared;
  std::optional<asio::ssl::context> tlsContext;
  // One io context per thread: a connection stays on its thread, with no hand-offs between threads.
  std::vector<std::unique_ptr<asio::io_context>> contexts = makeContexts(config.threads);
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::size_t next = 0;
  tcp::acceptor acceptor{*contexts[0]};
  asio::steady_timer retry{*contexts[0]};
  asio::steady_timer watchdog{*contexts[0]};
  bool drainStarted = false;  // first io context only
  std::atomic<bool> stopped{false};
};

HttpServer::HttpServer(HttpServerConfig config, Handler handler, ErrorPage errorPage, Logger logger)
    : impl_(std::make_unique<Impl>(std::move(config), std::move(handler), std::move(errorPage),
                                   std::move(logger))) {
  const auto& c = impl_->config;
  if (c.certificateFile.empty() != c.privateKeyFile.empty())
    throw std::runtime_error("TLS needs both a certificate and a private key");
  if (c.certificateFile.empty()) return;
  try {
    auto& ctx = impl_->tlsContext.emplace(asio::ssl::context::tls_server);
    ctx.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    SSL_CTX* native = ctx.native_handle();
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_PRIORITIZE_CHACHA |
                                    SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1 ||
        SSL_CTX_set_ciphersuites(native, kTls13Suites) != 1 || SSL_CTX_set_dh_auto(native, 1) != 1) {
      throw std::runtime_error("cannot set the TLS cipher suites");
    }
    ctx.use_certificate_chain_file(c.certificateFile);
    ctx.use_private_key_file(c.privateKeyFile, asio::ssl::context::pem);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot load the TLS certificate or key: " + std::string(e.what()));
  }
}

HttpServer::~HttpServer() = default;

bool HttpServer::tls() const {
  return impl_->tlsContext.has_value();
}

std::size_t HttpServer::connections() const {
  return impl_->table.size();
}

int HttpServer::bind() {
  const auto& c = impl_->config;
  const std::string where = c.bindAddress + ":" + std::to_string(c.port);
  try {
    tcp::resolver resolver(*impl_->contexts[0]);
    const auto results = resolver.resolve(c.bindAddress, std::to_string(c.port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service);
    if (results.empty()) throw std::runtime_error("no address");
    const tcp::endpoint endpoint = results.begin()->endpoint();
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    acceptor.non_blocking(true);
    return acceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot listen on " + where + ": " + e.what());
  }
}

void HttpServer::run() {
  if (impl_->stopped) return;
  asio::post(*impl_->contexts[0], [this] {
    if (!impl_->draining) impl_->accept();
  });
  std::vector<std::thread> more;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    more.emplace_back([this, i] { impl_->runLoop(*impl_->contexts[i]); });
  impl_->runLoop(*impl_->contexts[0]);
  // Cut off: whatever was left is dropped with the contexts.
  impl_->stopAll();
  for (auto& t : more) t.join();
}

void HttpServer::stop() {
  if (impl_->stopped.exchange(true)) return;
  // At once: from here on every answer closes its connection.
  impl_->draining = true;
  asio::post(*impl_->contexts[0], [this] { impl_->beginDrain(); });
}

}  // namespace service
