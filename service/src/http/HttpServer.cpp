#include "http/HttpServer.h"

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
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>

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
};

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
template <class Fields>
bool ambiguousFraming(const http::request<Fields>& message) {
  const auto [first, last] = message.base().equal_range(http::field::transfer_encoding);
  if (first == last) return false;
  if (message.version() < 11 || message.base().count(http::field::content_length) > 0) return true;
  int codings = 0;
  bool chunked = false;
  for (auto it = first; it != last; ++it) {
    beast::string_view list = it->value();
    while (!list.empty()) {
      const auto comma = list.find(',');
      beast::string_view item = list.substr(0, comma);
      list = comma == beast::string_view::npos ? beast::string_view{} : list.substr(comma + 1);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (item.empty()) continue;  // empty list elements are allowed
      ++codings;
      chunked = beast::iequals(item, "chunked");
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
class Session : public std::enable_shared_from_this<Session<Stream>> {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

 public:
  template <class... Args>
  explicit Session(const Shared& shared, Args&&... streamArgs)
      : shared_(shared), stream_(std::forward<Args>(streamArgs)...) {}

  void start() {
    asio::dispatch(stream_.get_executor(),
                   beast::bind_front_handler(&Session::begin, this->shared_from_this()));
  }

 private:
  const HttpServerConfig& config() const { return shared_.config; }
  beast::tcp_stream& tcp() { return beast::get_lowest_layer(stream_); }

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
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(config().maxHeaderBytes));
    parser_->body_limit(config().maxBodyBytes);
    request_ = HttpRequest{};
    if (buffer_.size() > 0) return readHeader();  // a pipelined request is already here
    tcp().expires_after(config().idleTimeout);
    stream_.async_read_some(buffer_.prepare(2048),
                            beast::bind_front_handler(&Session::onFirstBytes, this->shared_from_this()));
  }

  void onFirstBytes(beast::error_code ec, std::size_t bytes) {
    if (ec) return closeNow();
    buffer_.commit(bytes);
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
    const auto& message = parser_->get();
    request_.method = std::string(message.method_string());
    const auto target = message.target();
    request_.path = std::string(target.substr(0, target.find('?')));
    request_.contentType = std::string(message[http::field::content_type]);
    if (ambiguousFraming(message)) return refuse(http::error::bad_transfer_encoding);
    if (beast::iequals(message[http::field::expect], "100-continue") && !parser_->is_done()) {
      continue_.version(message.version());
      continue_.result(http::status::continue_);
      tcp().expires_after(config().bodyTimeout);
      http::async_write(stream_, continue_,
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
    auto& message = parser_->get();
    request_.body = std::move(message.body());
    HttpResponse response;
    try {
      shared_.handler(request_, response);
    } catch (...) {
      response = HttpResponse{};
      shared_.errorPage(500, response);
    }
    const bool keepAlive = message.keep_alive();
    const bool head = message.method() == http::verb::head;
    const unsigned version = message.version();
    if (response.deferred) {
      auto later = std::move(response.deferred);
      // Nothing more is read from this connection until the answer is back, so a pipelined
      // request stays in the buffer and answers keep their order.
      auto self = this->shared_from_this();
      try {
        later([self, start, keepAlive, head, version](HttpResponse done) {
          auto executor = self->stream_.get_executor();
          asio::post(executor, [self = std::move(self), done = std::move(done), start, keepAlive, head,
                                version]() mutable {
            done.deferred = nullptr;
            self->log(done, start);
            self->send(std::move(done), keepAlive, head, version);
          });
        });
      } catch (...) {
        closeNow();
      }
      return;
    }
    log(response, start);
    send(std::move(response), keepAlive, head, version);
  }

  // A request we cannot read: answer protocol faults, drop the rest.
  void refuse(const beast::error_code& ec) {
    if (!isProtocolError(ec)) return closeNow();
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
    response_.emplace();
    auto& out = *response_;
    out.version(version);
    out.result(static_cast<unsigned>(response.status));
    if (!response.contentType.empty()) out.set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers) out.set(name, value);
    const std::size_t size = response.body.size();
    if (!head) out.body() = std::move(response.body);
    out.keep_alive(keepAlive);
    out.content_length(size);  // for HEAD, the length GET would send
    tcp().expires_after(config().bodyTimeout);
    http::async_write(stream_, out,
                      beast::bind_front_handler(&Session::onSent, this->shared_from_this(), keepAlive));
  }

  void onSent(bool keepAlive, beast::error_code ec, std::size_t) {
    response_.reset();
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
    tcp().async_read_some(asio::buffer(drainBuffer_),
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
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  http::response<http::empty_body> continue_;
  std::array<char, 4096> drainBuffer_;
  std::size_t drained_ = 0;
  HttpRequest request_;
};

}  // namespace

struct HttpServer::Impl {
  Impl(HttpServerConfig c, Handler h, ErrorPage e, Logger l)
      : config(std::move(c)),
        handler(std::move(h)),
        errorPage(std::move(e)),
        logger(std::move(l)),
        shared{config, handler, errorPage, logger} {
    for (auto& context : contexts) guards.emplace_back(context->get_executor());
  }

  static std::vector<std::unique_ptr<asio::io_context>> makeContexts(int threads) {
    std::vector<std::unique_ptr<asio::io_context>> out;
    for (int i = 0; i < std::max(threads, 1); ++i) out.push_back(std::make_unique<asio::io_context>(1));
    return out;
  }

  void accept() {
    asio::io_context& target = *contexts[next++ % contexts.size()];
    acceptor.async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (ec) {
        // Out of descriptors or a transient fault: back off instead of spinning.
        retry.expires_after(std::chrono::milliseconds(50));
        retry.async_wait([this](beast::error_code waitEc) {
          if (!waitEc) accept();
        });
        return;
      }
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      if (tlsContext) {
        std::make_shared<Session<TlsStream>>(shared, std::move(socket), *tlsContext)->start();
      } else {
        std::make_shared<Session<PlainStream>>(shared, std::move(socket))->start();
      }
      accept();
    });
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
  Shared shared;
  // Before the io context: sessions left in it at destruction still use both.
  std::optional<asio::ssl::context> tlsContext;
  // One io context per thread: a connection stays on its thread, with no hand-offs between threads.
  std::vector<std::unique_ptr<asio::io_context>> contexts = makeContexts(config.threads);
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::size_t next = 0;
  tcp::acceptor acceptor{*contexts[0]};
  asio::steady_timer retry{*contexts[0]};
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
    ctx.use_certificate_chain_file(c.certificateFile);
    ctx.use_private_key_file(c.privateKeyFile, asio::ssl::context::pem);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot load the TLS certificate or key: " + std::string(e.what()));
  }
}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::tls() const {
  return impl_->tlsContext.has_value();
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
    return acceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot listen on " + where + ": " + e.what());
  }
}

void HttpServer::run() {
  if (impl_->stopped) return;
  impl_->accept();
  std::vector<std::thread> more;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    more.emplace_back([this, i] { impl_->runLoop(*impl_->contexts[i]); });
  impl_->runLoop(*impl_->contexts[0]);
  for (auto& t : more) t.join();
}

void HttpServer::stop() {
  impl_->stopped = true;
  for (auto& c : impl_->contexts) c->stop();
}

}  // namespace service
