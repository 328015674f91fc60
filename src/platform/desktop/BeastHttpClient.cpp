/*
 * Runs HTTP and HTTPS transfers without blocking, driven by calls to pump() and waitForActivity(),
 * with one extra thread for decoding pictures. A transfer resolves, connects, shakes hands for
 * TLS, sends and reads, each step started by the completion handler of the one before, until end()
 * queues its id. pump() first hands queued outcomes to their callbacks, then lets the network
 * steps run. Idle connections and TLS sessions are kept by scheme, host and port for later
 * transfers. A handler can still run after its transfer ended or was aborted, so each one tests
 * the ended flag first.
 */
#include "platform/desktop/BeastHttpClient.h"

#include "platform/PictureCodec.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform::desktop {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr int kMaxRedirects = 5;
constexpr std::size_t kIdlePerHost = 4;

// A line break inside a name or value would end the header line early. The length 3 is given
// because the set contains a NUL, which would otherwise cut it short.
bool isHeaderSafe(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Capitals only, so "get" is refused; the comparisons with "GET" and "POST" further on are exact
// and rely on this.
bool isMethodToken(const std::string& method) {
  return !method.empty() &&
         std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  // Taken as unsigned char because tolower is undefined for negative values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// An address split up for its uses: host and port for the resolver, target for the request line,
// hostHeader for the Host header.
struct Url {
  bool tls = false;
  std::string host;        // without brackets
  std::string port;        // always given
  std::string target;      // path and query
  std::string hostHeader;  // host[:port] as the Host header wants it
  // Names the pool of connections and the TLS session an address may share. Scheme, host and port
  // all count, so http and https to one host never mix.
  std::string key() const { return (tls ? "https://" : "http://") + hostHeader + "#" + port; }
};

// http and https only; no credentials in the address. The reason in *why when it is refused.
std::optional<Url> parseUrl(std::string_view s, std::string* why) {
  auto refuse = [&](std::string reason) -> std::optional<Url> {
    *why = std::move(reason);
    return std::nullopt;
  };
  // Refused up front, since the parts end up in the request line and the Host header. The cast
  // keeps bytes from 0x80 up from counting as negative, and so as control characters.
  if (std::any_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
    return refuse("malformed address");
  const std::size_t colon = s.find("://");
  if (colon == std::string_view::npos) return refuse("malformed address");
  Url u;
  // Lowered, so the scheme matches in either case.
  const std::string scheme = lower(s.substr(0, colon));
  if (scheme == "https")
    u.tls = true;
  else if (scheme != "http")
    return refuse("unsupported scheme \"" + scheme + "\"");
  const std::string_view rest = s.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, end);
  std::string_view path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) return refuse("credentials in the address");
  std::string_view port;
  bool bracketed = false;
  // An IPv6 address holds colons itself, so it must stand in brackets; only what follows the
  // closing bracket can be a port.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return refuse("malformed address");
    u.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return refuse("malformed address");
      port = after.substr(1);
    }
    bracketed = true;
  } else if (const std::size_t c = authority.rfind(':'); c != std::string_view::npos) {
    u.host = std::string(authority.substr(0, c));
    port = authority.substr(c + 1);
  } else {
    u.host = std::string(authority);
  }
  if (u.host.empty() || (!bracketed && u.host.find_first_of("[]") != std::string::npos))
    return refuse("malformed address");
  const std::string defaultPort = u.tls ? "443" : "80";
  // A colon with nothing after it also gets the default port.
  if (port.empty()) {
    u.port = defaultPort;
  } else {
    // At most five digits, tested before stoi, so the conversion cannot throw or overflow. 99999
    // passes the length test and falls to the range test.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
      return refuse("malformed port in the address");
    u.port = std::string(port);
  }
  // A fragment is never sent to a server. With the next line, "?q=1#top" becomes the target
  // "/?q=1", and an empty path becomes "/".
  if (const std::size_t hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
  u.target = path.empty() ? "/" : path.front() == '?' ? "/" + std::string(path) : std::string(path);
  u.hostHeader = bracketed ? "[" + u.host + "]" : u.host;
  // The port appears in the header only when it is not the scheme's default.
  if (u.port != defaultPort) u.hostHeader += ":" + u.port;
  return u;
}

// A Location header against the address it came from.
std::string resolveLocation(const Url& base, const std::string& location) {
  const std::string scheme = base.tls ? "https:" : "http:";
  if (location.find("://") != std::string::npos) return location;
  if (location.rfind("//", 0) == 0) return scheme + location;
  const std::string origin = scheme + "//" + base.hostHeader;
  if (!location.empty() && location.front() == '/') return origin + location;
  std::string dir = base.target.substr(0, base.target.find('?'));
  // Keeps everything up to the last slash. For a base target of "/a/b?x=1" the query goes first,
  // "/a/b" is cut to "/a/", and a location of "c" gives "/a/c".
  dir = dir.substr(0, dir.rfind('/') + 1);
  return origin + dir + location;
}

bool isIpAddress(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// One connection to a server, with exactly one of plain and tls set. The buffer belongs to it
// rather than to the transfer, since bytes already received from the socket stay there between
// reads.
struct Connection {
  std::string key;
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> tls;
  beast::flat_buffer buffer;
  // True while a transfer uses it after taking it from the idle pool; that is what permits a
  // retry.
  bool reused = false;
  bool exchanged = false;  // a whole answer came on it

  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }
  void close() {
    // OpenSSL marks the session of a TLS connection freed without a shutdown as not resumable; one
    // that carried a whole exchange is closed on purpose, so it is marked as shut down, quietly.
    if (tls && exchanged) SSL_set_shutdown(tls->native_handle(), SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    error_code ec;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
    lowest().close();
  }
  // The two stream types share no base class, so the callable is generic and compiled for both.
  template <typename F>
  void withStream(F&& f) {
    if (tls)
      f(*tls);
    else
      f(*plain);
  }
};

// All the state of one transfer over its redirects and retries. The completion handlers hold it by
// shared pointer, so the request, parser and connection that an operation works on outlive that
// operation even when the map has dropped the transfer.
struct Transfer {
  TransferId id = 0;
  HttpRequest request;
  Url url;
  int redirects = 0;
  std::chrono::milliseconds deadline{0};
  std::function<void(const HttpOutcome&)> done;
  // Set instead of done for a picture; pump() tells the two kinds apart by it.
  std::function<void(const PictureOutcome&)> pictureDone;
  std::unique_ptr<Connection> conn;
  http::request<http::string_body> req;
  std::optional<http::response_parser<http::string_body>> parser;
  bool headerSeen = false;
  bool answered = false;  // a byte of the answer arrived on this connection
  bool ended = false;
  HttpOutcome outcome;
  asio::steady_timer deadlineTimer;

  explicit Transfer(asio::io_context& io) : deadlineTimer(io) {}
};

using TransferPtr = std::shared_ptr<Transfer>;

// Decodes received pictures one after another on its own thread; a finished one wakes the client's wait.
struct Decoder {
  asio::io_context& io;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<TransferId, std::string>> jobs;
  std::deque<std::pair<TransferId, PictureOutcome>> results;
  bool stop = false;
  // Declared last so that the mutex, the queues and the stop flag exist before the thread starts
  // to use them.
  std::thread thread;

  explicit Decoder(asio::io_context& context) : io(context), thread([this] { run(); }) {}
  // Jobs still queued are abandoned, but a picture being decoded is finished first, so the join
  // can take that long.
  ~Decoder() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void add(TransferId id, std::string bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      jobs.emplace_back(id, std::move(bytes));
    }
    wake.notify_all();
  }
  // Reaches only waiting jobs and finished results. A picture being decoded is in neither queue;
  // its result still arrives, and pump() discards it because its id is no longer in the decoding
  // map.
  void drop(TransferId id) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(jobs, [id](const auto& job) { return job.first == id; });
    std::erase_if(results, [id](const auto& result) { return result.first == id; });
  }
  std::deque<std::pair<TransferId, PictureOutcome>> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(results, {});
  }
  bool ready() {
    std::lock_guard<std::mutex> lock(mutex);
    return !results.empty();
  }

  void run() {
    for (;;) {
      std::pair<TransferId, std::string> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stop || !jobs.empty(); });
        if (stop) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Decoded with the mutex released, so add(), drop() and take() do not wait for a picture.
      PictureOutcome out;
      out.ok = decodePicture(job.second, out.bitmap, &out.error);
      job.second = std::string();  // the received bytes go before the next picture comes
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Stored before the post below, so whoever that wakes finds the result.
        results.emplace_back(job.first, std::move(out));
      }
      asio::post(io, [] {});  // wakes waitForActivity
    }
  }
};

}  // namespace

// The client's working state. The maps, the pool and the handlers belong to the thread that calls
// the client; only the Decoder's queues are shared, under its own mutex.
struct BeastHttpClient::Impl {
  const Options& options;
  // First in, last out: its pending handlers (and the transfers they hold) are destroyed, never run.
  asio::io_context io{1};
  // Keeps the context from counting as out of work. Otherwise poll() or run_one_for() could stop
  // it when idle, and later calls would return at once until it was restarted.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  tcp::resolver resolver{io};
  std::unique_ptr<asio::ssl::context> tlsContext;  // made with the first https address
  // Each pointer owns one reference, released when a newer session replaces it or in the
  // destructor.
  std::map<std::string, SSL_SESSION*> sessions;
  std::map<std::string, std::vector<std::unique_ptr<Connection>>> idle;
  std::map<TransferId, TransferPtr> transfers;
  // Ids rather than pointers, so one aborted before delivery is simply not found in transfers and
  // is skipped.
  std::vector<TransferId> ended;  // in the order they ended; delivered at the next pump
  // Callbacks of pictures whose bytes have arrived. An id moves here from transfers, so the
  // picture stays counted as active until it is delivered.
  std::map<TransferId, std::function<void(const PictureOutcome&)>> decoding;
  std::unique_ptr<Decoder> decoder;  // started with the first picture
  TransferId nextId = 1;

  explicit Impl(const Options& o) : options(o) {}
  ~Impl() {
    for (auto& [id, t] : transfers) {
      t->ended = true;
      if (t->conn) t->conn->close();
      t->deadlineTimer.cancel();
    }
    transfers.clear();
    idle.clear();
    resolver.cancel();
    decoder.reset();  // joined before the context it posts to goes
    for (auto& [key, session] : sessions) SSL_SESSION_free(session);
  }

  // Uses the same floor of one second as stall(), so the message names the time that was really
  // waited.
  std::string stallText() const {
    return "no data for " + std::to_string(std::max<std::int64_t>(1, options.stallTimeout.count())) + " s";
  }
  std::chrono::steady_clock::duration stall() const {
    return std::chrono::seconds(std::max<std::int64_t>(1, options.stallTimeout.count()));
  }

  // Registers the transfer before checking it, so a refused one also gets an id and is reported
  // through its callback at a pump, never from inside start().
  TransferId add(TransferPtr t) {
    t->id = nextId++;
    const TransferId id = t->id;
    transfers.emplace(id, t);
    const HttpRequest& r = t->request;
    std::string why;
    if (!isMethodToken(r.method)) return refuse(t, "unsupported method \"" + r.method + "\"");
    if (!isHeaderSafe(r.contentType) || std::any_of(r.headers.begin(), r.headers.end(), [](const auto& h) {
          return h.first.empty() || h.first.find(':') != std::string::npos || !isHeaderSafe(h.first) ||
                 !isHeaderSafe(h.second);
        }))
      return refuse(t, "malformed request header");
    std::optional<Url> url = parseUrl(r.url, &why);
    if (!url) return refuse(t, why + ": " + r.url);
    t->url = std::move(*url);
    // Set once for the whole transfer: redirects and retries spend the same time, unlike the stall
    // timeout, which starts anew with each read.
    t->deadlineTimer.expires_after(t->deadline);
    t->deadlineTimer.async_wait([this, t](const error_code& ec) {
      // Cancelling the timer also runs this handler, with an error code, which releases its hold
      // on the transfer.
      if (ec || t->ended) return;
      fail(t, "no complete answer within the deadline of " + std::to_string(t->deadline.count()) + " ms");
    });
    // Nothing goes out before the next pump: the first step is queued, not run.
    asio::post(io, [this, t] {
      if (!t->ended) begin(t, true);
    });
    return id;
  }

  TransferId refuse(const TransferPtr& t, std::string why) {
    t->outcome.error = std::move(why);
    t->ended = true;
    ended.push_back(t->id);
    return t->id;
  }

  // Made once and shared by later https transfers. A failure is not remembered, so the next https
  // transfer tries again.
  bool ensureTls(std::string* why) {
    if (tlsContext) return true;
    try {
      auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      context->set_verify_mode(asio::ssl::verify_peer);
      if (options.caFile.empty())
        context->set_default_verify_paths();
      else
        context->load_verify_file(options.caFile);
      // Sessions are kept by this client per host (resumed by the next connection), not by OpenSSL.
      SSL_CTX_set_session_cache_mode(context->native_handle(),
                                     SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
      tlsContext = std::move(context);
      return true;
    } catch (const boost::system::system_error& e) {
      *why = std::string("cannot set up TLS: ") + e.what();
      return false;
    }
  }

  // The start of every attempt: the first, one after a redirect and a retry. Only a GET may take
  // an idle connection; mayReuse is false on a retry, so that it cannot meet another stale one.
  void begin(const TransferPtr& t, bool mayReuse) {
    if (t->url.tls) {
      std::string why;
      if (!ensureTls(&why)) return fail(t, why);
    }
    if (mayReuse && t->request.method == "GET") {
      auto it = idle.find(t->url.key());
      if (it != idle.end() && !it->second.empty()) {
        // The one put back last is taken first.
        t->conn = std::move(it->second.back());
        it->second.pop_back();
        t->conn->reused = true;
        return send(t);
      }
    }
    resolver.async_resolve(t->url.host, t->url.port,
                           [this, t](const error_code& ec, const tcp::resolver::results_type& results) {
                             if (t->ended) return;
                             if (ec) return fail(t, "cannot resolve " + t->url.host + ": " + ec.message());
                             connect(t, results);
                           });
  }

  void connect(const TransferPtr& t, const tcp::resolver::results_type& results) {
    auto conn = std::make_unique<Connection>();
    conn->key = t->url.key();
    if (t->url.tls)
      conn->tls = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(io, *tlsContext);
    else
      conn->plain = std::make_unique<beast::tcp_stream>(io);
    // Handed to the transfer before the connect starts, so that end() and abort() can close it
    // while it is pending.
    t->conn = std::move(conn);
    t->conn->lowest().expires_after(options.connectTimeout);
    t->conn->lowest().async_connect(results, [this, t](const error_code& ec, const tcp::endpoint&) {
      if (t->ended) return;
      if (ec == beast::error::timeout)
        return fail(t, "no connection to " + t->url.hostHeader + " within " +
                           std::to_string(options.connectTimeout.count()) + " ms");
      if (ec) return fail(t, "cannot connect to " + t->url.hostHeader + ": " + ec.message());
      if (t->conn->tls)
        handshake(t);
      else
        send(t);
    });
  }

  // Name, verification and session all have to be set before the handshake starts.
  void handshake(const TransferPtr& t) {
    auto& stream = *t->conn->tls;
    SSL* ssl = stream.native_handle();
    // TLS does not allow an IP address as server name, so it is sent only for real names.
    if (!isIpAddress(t->url.host)) SSL_set_tlsext_host_name(ssl, t->url.host.c_str());
    stream.set_verify_callback(asio::ssl::host_name_verification(t->url.host));
    // Offers the session kept from an earlier exchange with the same key, which lets the server
    // shorten the handshake. OpenSSL takes its own reference.
    if (auto it = sessions.find(t->conn->key); it != sessions.end()) SSL_set_session(ssl, it->second);
    t->conn->lowest().expires_after(stall());
    stream.async_handshake(asio::ssl::stream_base::client, [this, t](const error_code& ec) {
      if (t->ended) return;
      if (ec == beast::error::timeout)
        return fail(t, "TLS handshake with " + t->url.host + ": " + stallText());
      if (ec) return fail(t, "TLS handshake with " + t->url.host + " failed: " + ec.message());
      send(t);
    });
  }

  void send(const TransferPtr& t) {
    const HttpRequest& r = t->request;
    auto& req = t->req;
    // Clears what an earlier hop or attempt left, so its headers do not carry over.
    req = {};
    req.method_string(r.method);
    req.target(t->url.target);
    req.version(11);
    req.set(http::field::host, t->url.hostHeader);
    req.set(http::field::user_agent, options.userAgent);
    if (!r.contentType.empty()) req.set(http::field::content_type, r.contentType);
    // Set after the fixed headers, so a caller's header of the same name replaces them.
    for (const auto& [name, value] : r.headers) req.set(name, value);
    const bool get = r.method == "GET";
    // Every method but GET on a connection of its own, closed after it.
    req.keep_alive(get);
    if (!get) req.body() = r.body;
    // Works out the content length from the body, so it must come after the body is set.
    req.prepare_payload();
    // Both flags describe the present attempt. Were headerSeen left set after a redirect, the next
    // answer's status would never be looked at; were answered left set, a stale connection could
    // not be retried.
    t->answered = false;
    t->headerSeen = false;
    t->conn->lowest().expires_after(stall());
    t->conn->withStream([&](auto& stream) {
      http::async_write(stream, req, [this, t](const error_code& ec, std::size_t) {
        if (t->ended) return;
        if (ec && retryable(t)) return retry(t);
        if (ec == beast::error::timeout) return fail(t, "cannot send the request: " + stallText());
        if (ec) return fail(t, "cannot send the request: " + ec.message());
        // A fresh parser for each request, since one parser reads a single message.
        t->parser.emplace();
        t->parser->body_limit(options.maxBodyBytes);
        read(t);
      });
    });
  }

  // A GET whose reused connection had been closed by the server before any answer: safe to send again.
  bool retryable(const TransferPtr& t) const {
    // A new connection that fails is never retried, and neither is a request that may have changed
    // something on the server. One received byte rules it out as well.
    return t->conn && t->conn->reused && !t->answered && t->request.method == "GET";
  }
  void retry(const TransferPtr& t) {
    t->conn->close();
    t->conn.reset();
    begin(t, false);
  }

  // Reads one piece at a time and calls itself for the next. The timeout is set again for each
  // piece, so it limits silence, not the length of the answer.
  void read(const TransferPtr& t) {
    t->conn->lowest().expires_after(stall());
    t->conn->withStream([&](auto& stream) {
      http::async_read_some(
          stream, t->conn->buffer, *t->parser, [this, t](const error_code& ec, std::size_t n) {
            if (t->ended) return;
            if (n > 0) t->answered = true;
            // Tested ahead of the general errors to give its own message; the limit counts the
            // body alone.
            if (ec == http::error::body_limit)
              return fail(t, "answer larger than " + std::to_string(options.maxBodyBytes) + " bytes");
            if (ec && retryable(t)) return retry(t);
            if (ec == beast::error::timeout) return fail(t, "the answer stopped: " + stallText());
            if (ec) return fail(t, "the answer broke off: " + ec.message());
            // True for one piece only, so the status is judged once, as soon as the header is
            // whole and before the rest of the body is awaited.
            if (!t->headerSeen && t->parser->is_header_done()) {
              t->headerSeen = true;
              const auto& head = t->parser->get();
              const int status = static_cast<int>(head.result_int());
              t->outcome.status = status;
              // Error statuses end the transfer without reading their body.
              if (status >= 400) return fail(t, "HTTP status " + std::to_string(status));
              if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
                const auto location = head.find(http::field::location);
                // Without a Location header the answer is read on and delivered like an ordinary
                // one.
                if (location != head.end()) return redirect(t, std::string(location->value()), status);
              }
            }
            if (t->parser->is_done()) return complete(t);
            read(t);
          });
    });
  }

  void redirect(const TransferPtr& t, const std::string& location, int status) {
    // Counts over the whole transfer: the fifth redirect is followed, the sixth fails.
    if (++t->redirects > kMaxRedirects)
      return fail(t, "more than " + std::to_string(kMaxRedirects) + " redirects");
    std::string why;
    std::optional<Url> next = parseUrl(resolveLocation(t->url, location), &why);
    if (!next) return fail(t, "redirected to a refused address (" + why + ")");
    // 303 always turns into a GET, 301 and 302 only from a POST. 307 and 308 repeat the method
    // with its body.
    if (status == 303 || ((status == 301 || status == 302) && t->request.method == "POST")) {
      t->request.method = "GET";
      t->request.body.clear();
    }
    // Closed, not pooled: the rest of the redirect's body may still be unread and would be taken
    // for the start of the next answer.
    t->conn->close();
    t->conn.reset();
    t->parser.reset();
    t->url = std::move(*next);
    begin(t, true);
  }

  void complete(const TransferPtr& t) {
    // Worked out before the parser is reset, since it holds the server's word on keeping the
    // connection open.
    const bool keep = t->request.method == "GET" && t->parser->keep_alive();
    t->outcome.delivered = true;
    t->outcome.body = std::move(t->parser->get().body());
    t->parser.reset();
    t->conn->exchanged = true;
    // Must come before the connection is moved into the pool or closed.
    keepSession(*t->conn);  // only from a complete exchange: a failed one's session is worth nothing
    if (keep) {
      // The stall timeout must not run on while the connection lies idle.
      t->conn->lowest().expires_never();
      t->conn->reused = false;
      auto& list = idle[t->conn->key];
      // Once moved, the transfer no longer has a connection and end() closes nothing. With four
      // already idle it stays with the transfer, and end() closes it.
      if (list.size() < kIdlePerHost) list.push_back(std::move(t->conn));
    }
    end(t);
  }

  // The status stays as last received, so a transfer that broke off in its body can show 200 and
  // still be undelivered.
  void fail(const TransferPtr& t, std::string why) {
    t->outcome.delivered = false;
    t->outcome.body.clear();
    t->outcome.error = std::move(why);
    end(t);
  }

  void keepSession(Connection& c) {
    if (!c.tls) return;
    // Returns a reference of its own, which the map then holds. Asked for after the answer because
    // TLS 1.3 servers send their tickets after the handshake.
    SSL_SESSION* session = SSL_get1_session(c.tls->native_handle());
    if (!session) return;
    auto [it, fresh] = sessions.emplace(c.key, session);
    if (!fresh) {
      SSL_SESSION_free(it->second);
      it->second = session;
    }
  }

  // Leaves the transfer in the map; pump() removes it when it delivers the outcome.
  void end(const TransferPtr& t) {
    t->ended = true;
    t->deadlineTimer.cancel();
    // Closed, not destroyed: an operation still pending on it (ended by the deadline) completes into its
    // buffer first; the transfer, and the connection with it, goes with the last handler holding it.
    if (t->conn) t->conn->close();
    ended.push_back(t->id);
  }

  // No callback follows. An unknown or already delivered id does nothing, and the pending handlers
  // see the ended flag and let go of the transfer.
  void abort(TransferId id) {
    if (auto it = transfers.find(id); it != transfers.end()) {
      TransferPtr t = it->second;
      transfers.erase(it);
      t->ended = true;
      t->deadlineTimer.cancel();
      if (t->conn) t->conn->close();
    }
    if (decoding.erase(id) > 0 && decoder) decoder->drop(id);
  }
};

BeastHttpClient::BeastHttpClient() : BeastHttpClient(Options{}) {}

BeastHttpClient::BeastHttpClient(Options options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>(options_)) {}

BeastHttpClient::~BeastHttpClient() = default;

TransferId BeastHttpClient::start(HttpRequest request, std::function<void(const HttpOutcome&)> done) {
  auto t = std::make_shared<Transfer>(impl_->io);
  t->request = std::move(request);
  t->done = std::move(done);
  // A zero or negative deadline in the request means the client's default.
  t->deadline = t->request.deadline > std::chrono::milliseconds::zero() ? t->request.deadline
                                                                        : options_.requestDeadline;
  return impl_->add(std::move(t));
}

TransferId BeastHttpClient::startPicture(std::string url, std::function<void(const PictureOutcome&)> done) {
  auto t = std::make_shared<Transfer>(impl_->io);
  t->request.url = std::move(url);
  t->request.method = "GET";
  t->pictureDone = std::move(done);
  t->deadline = options_.pictureDeadline;
  return impl_->add(std::move(t));
}

void BeastHttpClient::abort(TransferId id) {
  impl_->abort(id);
}

std::size_t BeastHttpClient::activeCount() const {
  // Counts ended but undelivered transfers as well, so it reaches zero only when no callback is
  // outstanding.
  return impl_->transfers.size() + impl_->decoding.size();
}

void BeastHttpClient::pump() {
  Impl& m = *impl_;
  if (m.transfers.empty() && m.decoding.empty()) return;
  // What ended before this pump is delivered, then the network moves on: an answer is never delivered by
  // the pump that sent its request, however fast the peer (a busy sign shown for a tap always has its
  // frame, as with any phone's network).
  // Collect first, deliver after: a callback may abort or start transfers, or destroy this client.
  std::deque<std::pair<TransferId, PictureOutcome>> decoded;
  if (m.decoder) decoded = m.decoder->take();
  // Swapped out, so a transfer that a callback starts and that is refused at once waits for the
  // next pump instead of changing this list.
  const std::vector<TransferId> finished = std::exchange(m.ended, {});

  // Expires when a callback destroys the client. After that m is a dead reference, so each loop
  // returns without touching it; the callbacks and outcomes in use are locals for the same reason.
  std::weak_ptr<void> alive = alive_;
  for (TransferId id : finished) {
    auto it = m.transfers.find(id);
    if (it == m.transfers.end()) continue;  // aborted by an earlier callback
    TransferPtr t = std::move(it->second);
    m.transfers.erase(it);  // gone before its callback runs
    HttpOutcome out = std::move(t->outcome);
    auto done = std::move(t->done);
    auto pictureDone = std::move(t->pictureDone);
    t.reset();
    if (pictureDone && out.delivered) {
      // Decoded off this thread; delivered by a later pump().
      if (!m.decoder) m.decoder = std::make_unique<Decoder>(m.io);
      // Entered before the job is queued, so the result always finds its callback unless the
      // picture was aborted.
      m.decoding.emplace(id, std::move(pictureDone));
      m.decoder->add(id, std::move(out.body));
    } else if (pictureDone) {
      PictureOutcome picture;
      picture.error = out.error;
      pictureDone(picture);
    } else if (done) {
      done(out);
    }
    if (alive.expired()) return;
  }
  for (auto& [id, picture] : decoded) {
    auto it = m.decoding.find(id);
    if (it == m.decoding.end()) continue;  // aborted meanwhile
    auto done = std::move(it->second);
    m.decoding.erase(it);
    if (done) done(picture);
    if (alive.expired()) return;
  }
  // Runs the handlers that are ready and does not wait. What ends here is queued for the next
  // pump.
  m.io.poll();
}

void BeastHttpClient::waitForActivity(int maxMs) {
  Impl& m = *impl_;
  // Outcomes already waiting would not wake the context, so waiting now would only delay them.
  if (!m.ended.empty() || (m.decoder && m.decoder->ready())) return;  // deliverable at once
  // With nothing under way no handler would come, and the full time would be spent for nothing.
  if (m.transfers.empty() && m.decoding.empty()) return;
  // Any handler run, or a decoded picture (it posts one), ends the wait.
  m.io.run_one_for(std::chrono::milliseconds(std::max(0, maxMs)));
}

}  // namespace platform::desktop
