/*
 * Answers the service's HTTP requests. route matches the path and passes API calls to handleApi,
 * which parses the body, checks the token and picks the handler. Readings fill the response
 * directly; handlers that need the store, and tokens not found in memory, answer later through
 * res.deferred and a reply callback, with proceed carrying the request on. Failures travel as
 * exceptions until sendFailure makes JSON errors of them. Answers common to many requests are kept
 * in shared_ under sharedKey numbers. bind must come before run, as it sets the port the banner's
 * addresses may need.
 */
#include "http/Server.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "common/Log.h"
#include "http/JsonInput.h"
#include "http/JsonWriter.h"
#include "readings/Announcements.h"
#include "readings/Banner.h"
#include "readings/Compatibility.h"
#include "readings/Horoscope.h"
#include "readings/Numerology.h"
#include "readings/ZodiacYears.h"

namespace service {

using nlohmann::json;

// What a request carries from handleApi to its handler. It is copied into the deferred callbacks,
// because the request object itself is not kept for them.
struct ReadingServer::Context {
  std::string remoteAddress;
  Sha256::Digest token{};  // the request's token, once checked
  // For every store call of the request.
  Deadline deadline;
};

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Sets a body owned by this response and clears a shared one, so an error that replaces a shared
// answer does not leave both in place. Headers already added stay, which is why callers can add
// Retry-After or Allow before calling.
void sendText(HttpResponse& res, int status, std::string text) {
  res.status = status;
  res.contentType = kJsonType;
  res.body = std::move(text);
  res.keep.reset();
  res.sharedBody = {};
}

void sendJson(HttpResponse& res, int status, const json& body) {
  sendText(res, status, toJsonText(body));
}

// A 200 answer whose bytes many requests share.
void sendShared(HttpResponse& res, AnswerCache::Body body) {
  res.status = 200;
  res.contentType = kJsonType;
  // Taken from *body before body is moved into keep on the next line; the other way round it would
  // read through a pointer already given away. keep holds the bytes for as long as the response
  // needs them.
  res.sharedBody = *body;
  res.keep = std::move(body);
}

// Keys of the shared answers: what they are, then the small numbers they depend on.
enum class SharedAnswer : std::uint64_t { ClipList = 1, ClipText, Couple, Announcements, Banner };
// Packs the parts into one number: kind in the top byte, small1 in bits 48 to 55, small2 in bits
// 40 to 47, large in the lower 40. The couple 2 and 5 gives 0x0302050000000000. Larger values are
// cut by the masks and could then share a key with another answer, so callers must keep within
// these widths.
std::uint64_t sharedKey(SharedAnswer kind, std::uint64_t small1 = 0, std::uint64_t small2 = 0,
                        std::uint64_t large = 0) {
  return static_cast<std::uint64_t>(kind) << 56 | (small1 & 0xff) << 48 | (small2 & 0xff) << 40 |
         (large & 0xffffffffffULL);
}

// At most a few thousand: a day's clips of three readings, the 144 couples, and what old days left.
constexpr std::size_t kSharedAnswers = 4096;

void sendError(HttpResponse& res, int status, std::string_view error, std::string_view detail) {
  sendJson(res, status, errorBody(error, detail));
}

// Paths come from the client: keep the log one line of printable ASCII.
std::string loggablePath(const std::string& path) {
  // A byte of 0x80 or more becomes "?" whether char is signed or not: as a signed char it is
  // negative and fails the first test, as an unsigned one it fails the second. A Thai letter in a
  // path thus shows as three question marks.
  std::string out;
  for (char c : path.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

void writeLogLine(const std::string& line) {
  // One write per line, so lines from several io threads never interleave.
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// There is no default case, so a compiler that warns about unhandled enum values can point here
// when a kind is added.
const char* kindName(StoreError::Kind kind) {
  switch (kind) {
    case StoreError::Kind::Busy:
      return "busy";
    case StoreError::Kind::Unavailable:
      return "unavailable";
    case StoreError::Kind::ReadOnly:
      return "read only";
    case StoreError::Kind::Failed:
      break;
  }
  return "failed";
}

// Answers to requests the HTTP layer refuses before any route sees them.
void errorPage(int status, HttpResponse& res) {
  // The sizes in these texts are written out by hand and have to follow the limits if those
  // change. A status without a case of its own is answered as 500.
  switch (status) {
    case 413:
      return sendError(res, 413, "body too large", "The request body is larger than 64 KiB.");
    case 431:
      return sendError(res, 431, "headers too large", "The request headers are larger than 16 KiB.");
    case 400:
      return sendError(res, 400, "bad request", "The request could not be read.");
    default:
      return sendError(res, 500, "internal error", "The service failed to answer.");
  }
}

// Takes the id as text or as a whole number and gives text either way, so 42 and "42" name the
// same member. The 32 bytes are checked for text alone; an int64 never takes more than 20
// characters.
std::string memberIdText(const json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > 32) throw ApiError(400, "too long", "\"MemberId\" is too long.");
    return text;
  }
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  throw ApiError(400, "wrong type", "\"MemberId\" must be text.");
}

// Text that goes into the store: PostgreSQL's text cannot hold a NUL character, and both back ends
// must keep the same thing, so it is refused here rather than cut short there.
std::string storedText(const json& body, const char* key, std::size_t maxBytes = 256) {
  std::string text = requireText(body, key, maxBytes);
  if (text.find('\0') != std::string::npos)
    throw ApiError(400, "invalid text", std::string("\"") + key + "\" must not contain a NUL character.");
  return text;
}

// The answer to a request whose handler or store call failed.
void sendFailure(std::exception_ptr error, HttpResponse& res) {
  // Rethrowing lets the catch clauses sort the failure by type. ApiError is a std::runtime_error,
  // so its clause has to stand before the one for std::exception, or a client's mistake would be
  // answered with 500.
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    sendError(res, e.status(), e.error(), e.detail());
  } catch (const StoreError& e) {
    // An outage fails every request alike: one line of each kind now and then, with a count.
    serviceLog().write(std::string("store error ") + kindName(e.kind()),
                       std::string("store error: ") + e.what());
    // The three temporary kinds answer 503 with a Retry-After of 1, 5 or 30 seconds, so clients
    // wait longer when the trouble is likely to last longer. Failed is answered with 500 and no
    // such hint.
    switch (e.kind()) {
      case StoreError::Kind::Busy:
        res.headers.emplace_back("Retry-After", "1");
        return sendError(res, 503, "busy", "The store is busy; try again shortly.");
      case StoreError::Kind::Unavailable:
        res.headers.emplace_back("Retry-After", "5");
        return sendError(res, 503, "store unavailable", "The store cannot be reached; try again shortly.");
      case StoreError::Kind::ReadOnly:
        res.headers.emplace_back("Retry-After", "30");
        return sendError(res, 503, "read only",
                         "The store accepts no changes at the moment; try again later.");
      case StoreError::Kind::Failed:
        return sendError(res, 500, "internal error", "The store failed.");
    }
  } catch (const std::exception& e) {
    // The exception's text goes to the log alone; the client gets a general sentence without
    // internal detail.
    serviceLog().write("handler error", std::string("handler error: ") + oneLine(e.what()));
    sendError(res, 500, "internal error", "The service failed to answer.");
  }
}

HttpResponse failureResponse(std::exception_ptr error) {
  HttpResponse res;
  sendFailure(error, res);
  return res;
}

// Every bad state is a 401 with the same error word and differs just in the detail. Valid leaves
// res untouched, so callers test for it first.
void sendTokenError(HttpResponse& res, TokenState state) {
  switch (state) {
    case TokenState::Valid:
      break;
    case TokenState::Missing:
      return sendError(res, 401, "invalid token",
                       "The request carries no access token; call api/VerifyAccount.");
    case TokenState::Unknown:
      return sendError(res, 401, "invalid token", "The access token is not known; call api/VerifyAccount.");
    case TokenState::Expired:
      return sendError(res, 401, "invalid token", "The access token has expired; call api/VerifyAccount.");
  }
}

HttpResponse tokenError(TokenState state) {
  HttpResponse res;
  sendTokenError(res, state);
  return res;
}

// Answers `reply` with what `make` gives, or with the failure it throws.
template <class Make>
void answer(const HttpReply& reply, Make make) {
  HttpResponse out;
  try {
    make(out);
  } catch (...) {
    // The whole response is replaced, so headers or body that make had set before it threw do not
    // leak into the error.
    out = failureResponse(std::current_exception());
  }
  // Outside the try block on purpose: if reply itself threw, a catch around it would answer the
  // same request a second time.
  reply(std::move(out));
}

HttpServerConfig httpConfig(const ServerConfig& c) {
  HttpServerConfig h;
  h.bindAddress = c.bindAddress;
  h.port = c.port;
  // Zero or a negative count is raised to one thread.
  h.threads = c.threads > 0 ? c.threads : 1;
  h.maxBodyBytes = kMaxBodyBytes;
  h.idleTimeout = c.idleTimeout;
  h.headerTimeout = c.headerTimeout;
  h.bodyTimeout = c.bodyTimeout;
  h.drainTimeout = c.drainTimeout;
  h.maxConnections = c.maxConnections;
  h.maxConnectionsPerAddress = c.maxConnectionsPerAddress;
  h.certificateFile = c.certificateFile;
  h.privateKeyFile = c.privateKeyFile;
  return h;
}

HttpServer::Logger requestLogger(bool enabled) {
  // An empty function stands for no logging.
  if (!enabled) return {};
  return [](const HttpRequest& req, const HttpResponse& res, double ms) {
    char timing[32];
    std::snprintf(timing, sizeof timing, " %d %.2f ms\n", res.status, ms);
    writeLogLine(loggablePath(req.method) + " " + loggablePath(req.path) + timing);
  };
}

AccountsConfig accountsConfig(const ServerConfig& c) {
  AccountsConfig a;
  a.tokenLifetimeSeconds = c.tokenLifetimeSeconds;
  a.tokensPerDevice = c.tokensPerDevice;
  a.tokenCacheSize = c.tokenCacheSize;
  a.purgeInterval = c.purgeInterval;
  return a;
}

}  // namespace

// config is moved into config_, so the initializers after it must read config_, not the parameter.
// The banner is drawn once here and served from memory, and the file server exists just when a web
// folder is configured. The callbacks given to http_ hold this, so the server object must not
// move.
ReadingServer::ReadingServer(ServerConfig config, Store& store, const Clock& clock)
    : config_(std::move(config)),
      clock_(clock),
      accounts_(store, clock, accountsConfig(config_)),
      tokenLimit_(config_.tokensPerSecondPerAddress, config_.tokenBurstPerAddress),
      bannerPng_(renderBannerPng()),
      web_(config_.webRoot.empty() ? nullptr : std::make_unique<StaticFiles>(config_.webRoot)),
      shared_(kSharedAnswers),
      http_(
          httpConfig(config_), [this](const HttpRequest& req, HttpResponse& res) { route(req, res); },
          errorPage, requestLogger(config_.logRequests)) {}

ReadingServer::~ReadingServer() {
  stop();
  // Pending store calls answer into the io contexts: they end now, before the contexts go.
  accounts_.shutdown();
}

int ReadingServer::bind() {
  // Kept because a configured port of 0 lets the system choose one; publicAuthority needs the real
  // number.
  port_ = http_.bind();
  return port_;
}

void ReadingServer::run() {
  http_.run();
}

void ReadingServer::stop() {
  http_.stop();
}

// Tries the API table first, then the two fixed pages, then the web folder, and ends in a 404. A
// known path with a wrong method gets a 405 with an Allow header instead of falling through to the
// next group.
void ReadingServer::route(const HttpRequest& req, HttpResponse& res) {
  struct ApiRoute {
    const char* path;
    bool needsToken;
    Handler handler;
    StoreHandler storeHandler = nullptr;
  };
  // Each row sets one of the two handler kinds: a plain handler that fills the response at once,
  // or a store handler that answers through a callback. handleApi relies on this, since it takes
  // the store way whenever handler is null.
  static const ApiRoute kRoutes[] = {
      {"/api/VerifyAccount", false, nullptr, &ReadingServer::verifyAccount},
      {"/api/RegisterStep1", true, nullptr, &ReadingServer::registerStep1},
      {"/api/RegisterStep2", true, nullptr, &ReadingServer::registerStep2},
      {"/api/notification", true, &ReadingServer::notification},
      {"/api/banner", true, &ReadingServer::banner},
      {"/api/AvailableClipList2", true, &ReadingServer::availableClipList},
      {"/api/ClipText2", true, &ReadingServer::clipText},
      {"/api/CheckNumberGrade", true, &ReadingServer::checkNumberGrade},
      {"/api/DesignNumber1", true, &ReadingServer::designNumber1},
      {"/api/DesignNumber2", true, &ReadingServer::designNumber2},
      {"/api/CheckStella", true, &ReadingServer::checkStella},
      {"/api/MatchStella", true, &ReadingServer::matchStella},
  };
  for (const auto& r : kRoutes) {
    if (req.path != r.path) continue;
    if (req.method != "POST") {
      res.headers.emplace_back("Allow", "POST");
      return sendError(res, 405, "method not allowed", "This path answers POST only.");
    }
    return handleApi(r.needsToken, r.handler, r.storeHandler, req, res);
  }

  const bool banner = req.path == "/static/banner.png";
  if (banner || req.path == "/promo") {
    if (req.method != "GET" && req.method != "HEAD") {
      res.headers.emplace_back("Allow", "GET, HEAD");
      return sendError(res, 405, "method not allowed", "This path answers GET only.");
    }
    if (!banner) {
      res.contentType = "text/html; charset=utf-8";
      res.body = promoPageHtml();
    } else if (bannerPng_.empty()) {
      sendError(res, 500, "internal error", "The banner could not be drawn.");
    } else {
      res.headers.emplace_back("Cache-Control", "max-age=3600");
      res.contentType = "image/png";
      res.body = bannerPng_;
    }
    return;
  }
  // Paths under /api/ are kept from the file server, so a mistyped API call gets the JSON 404 and
  // not a page of the web app.
  if (web_ && req.path.rfind("/api/", 0) != 0 && web_->serve(req, res)) return;
  sendError(res, 404, "not found", "There is no such path.");
}

void ReadingServer::handleApi(bool needsToken, Handler handler, StoreHandler storeHandler,
                              const HttpRequest& req, HttpResponse& res) {
  // The handlers and checks below throw freely; the catch at the end turns that into the answer.
  // Code inside the deferred lambdas runs after this function has returned and is not covered by
  // it, so it handles its own failures.
  try {
    if (req.body.size() > kMaxBodyBytes)
      throw ApiError(413, "body too large", "The request body is larger than 64 KiB.");
    json body = parseBody(req.body);
    // One deadline, counted from here, covers the token lookup and the handler's store call
    // together: time spent on the first is gone for the second.
    Context ctx{req.remoteAddress, {}, std::chrono::steady_clock::now() + accounts_.store().timeout()};
    if (needsToken) {
      // Stays Missing when the token is absent, null, not text or empty.
      TokenState state = TokenState::Missing;
      const auto it = body.find("token");
      if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        const auto& token = it->get_ref<const std::string&>();
        // Ours are 32 characters; anything far longer is not worth hashing.
        state = TokenState::Unknown;
        if (token.size() <= 128) {
          // Hashed now, while body is still whole: token refers into body, which is moved away
          // below. From here on the digest alone stands for the token.
          ctx.token = Sha256::of(token);
          // Valid and Expired are settled from memory at once; Unknown means just that memory
          // cannot tell.
          state = accounts_.cachedTokenState(ctx.token);
          if (state == TokenState::Unknown) {
            // Not in memory: the store decides, and the request goes on where its answer comes.
            res.deferred = [this, handler, storeHandler, body = std::move(body),
                            ctx](HttpReply reply) mutable {
              // ctx is copied into the callback, not moved: its token and deadline are arguments
              // of the same call, and the order in which arguments are evaluated is not fixed.
              accounts_.lookupToken(
                  ctx.token, ctx.deadline,
                  [this, handler, storeHandler, body = std::move(body), ctx, reply = std::move(reply)](
                      TokenState found, std::exception_ptr error) mutable {
                    // Each path calls reply once. The two early returns answer with an error, and
                    // the last line gives reply away to proceed.
                    if (error) return reply(failureResponse(error));
                    if (found != TokenState::Valid) return reply(tokenError(found));
                    proceed(handler, storeHandler, std::move(body), std::move(ctx), std::move(reply));
                  });
            };
            return;
          }
        }
      }
      if (state != TokenState::Valid) return sendTokenError(res, state);
    }
    // The quick way: token known from memory or not needed, and a reading that needs no store, so
    // the answer is ready when this returns.
    if (handler) return (this->*handler)(body, ctx, res);
    // A store handler needs a reply callback, which exists just inside a deferred answer, so even
    // a request with a checked token is put off here.
    res.deferred = [this, storeHandler, body = std::move(body), ctx](HttpReply reply) {
      proceed(nullptr, storeHandler, body, ctx, std::move(reply));
    };
  } catch (...) {
    sendFailure(std::current_exception(), res);
  }
}

// Goes on with a request whose token is settled. It takes body and ctx by value because the
// function that made them may have returned long ago.
void ReadingServer::proceed(Handler handler, StoreHandler storeHandler, json body, Context ctx,
                            HttpReply reply) {
  if (storeHandler) {
    try {
      (this->*storeHandler)(body, ctx, reply);
    } catch (...) {
      // Thrown before the store call was handed over: nothing else answers.
      reply(failureResponse(std::current_exception()));
    }
    return;
  }
  // Back to the connection's io thread for the reading itself: the store's threads only hand over.
  HttpResponse again;
  // Replies with a response that is itself deferred. The reading then runs inside the inner
  // lambda, and answer turns an exception there into an error response.
  again.deferred = [this, handler, body = std::move(body), ctx = std::move(ctx)](HttpReply onIo) mutable {
    answer(onIo, [&](HttpResponse& out) { (this->*handler)(body, ctx, out); });
  };
  reply(std::move(again));
}

// The host and port for the banner's addresses, without a scheme. A configured public address is
// used as it stands, with no port added.
std::string ReadingServer::publicAuthority() const {
  if (!config_.publicAddress.empty()) return config_.publicAddress;
  // No public address configured: the address we listen on.
  std::string address = config_.bindAddress;
  // A wildcard or empty address is nothing to connect to, so the loopback address takes its place.
  if (address == "0.0.0.0" || address == "::" || address.empty()) address = "127.0.0.1";
  // An IPv6 address needs brackets, or its colons could not be told from the one before the port.
  if (address.find(':') != std::string::npos) address = "[" + address + "]";
  return address + ":" + std::to_string(port_);
}

CivilDate ReadingServer::today() const {
  return localDateTime(clock_.nowSeconds()).date;
}

// ---------------------------------------------------------------------------------------------
// Accounts

void ReadingServer::verifyAccount(const json& body, const Context& ctx, HttpReply reply) {
  const std::string member = memberIdText(requireKey(body, "MemberId"));
  const std::string udid = storedText(body, "UDID");
  // The device's secret from an earlier answer; one it does not have (or has lost) is issued anew.
  std::string secret;
  // A null Secret counts as none given. A longer one is cut to 64 bytes rather than refused.
  if (const auto it = body.find("Secret"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) throw ApiError(400, "wrong type", "\"Secret\" must be text.");
    secret = it->get_ref<const std::string&>().substr(0, 64);
  }
  const std::int64_t now = clock_.nowSeconds();
  // Stands after the checks of the body and before the store call: a malformed request uses up
  // none of the address's allowance, and a refused one costs the store nothing.
  if (!tokenLimit_.allow(ctx.remoteAddress, now)) {
    HttpResponse refused;
    refused.headers.emplace_back("Retry-After",
                                 std::to_string(tokenLimit_.retryAfter(ctx.remoteAddress, now)));
    sendError(refused, 429, "too many requests",
              "Too many tokens were asked for from this address; try again later.");
    return reply(std::move(refused));
  }
  accounts_.issueToken(
      member, udid, secret, ctx.deadline,
      [this, reply = std::move(reply)](IssuedAccess access, std::exception_ptr error) {
        if (error) return reply(failureResponse(error));
        answer(reply, [&](HttpResponse& out) {
          json result{{"Token", access.token}, {"version", config_.version}, {"error", false}};
          // Sent just when a new secret was issued; the client then has to keep it for its next
          // call.
          if (access.newSecret) result["Secret"] = *access.newSecret;
          sendJson(out, 200, result);
        });
      });
}

void ReadingServer::registerStep1(const json& body, const Context& ctx, HttpReply reply) {
  MemberRecord record;
  record.name = storedText(body, "name", 512);
  const std::string dob = requireText(body, "DOB", 64);
  record.udid = storedText(body, "udid");
  record.brand = storedText(body, "brand");
  const auto birth = parseDateTime(dob);
  if (!birth) {
    throw ApiError(400, "invalid date", "\"DOB\" must be a real date such as \"1990-01-01T00:00:00\".");
  }
  // Stored in one normal form made from the parsed date, not as the client wrote it. registerStep2
  // parses the stored text again.
  record.birth = isoSeconds(*birth);
  // Worked out before the store call, so the callback needs just the finished text and body need
  // not live that long.
  std::string zodiac(animalThaiName(cachedChineseAnimal(birth->date, config_.zodiacBoundary)));
  accounts_.registerMember(
      ctx.token, std::move(record), ctx.deadline,
      [zodiac = std::move(zodiac), reply = std::move(reply)](std::int64_t id, std::exception_ptr error) {
        if (error) return reply(failureResponse(error));
        // An id of 0 means that no member was registered because the store does not know the
        // token, although it passed the earlier check.
        if (id == 0) return reply(tokenError(TokenState::Unknown));
        answer(reply, [&](HttpResponse& out) {
          sendJson(out, 200, json{{"memberid", std::to_string(id)}, {"zodiac", zodiac}});
        });
      });
}

void ReadingServer::registerStep2(const json& body, const Context& ctx, HttpReply reply) {
  std::string pob = storedText(body, "POB", 512);
  // Saves the place of birth and gets back the member's stored date of birth, from which the sign
  // is worked out. Nothing at all means the token has no member.
  accounts_.setBirthplace(
      ctx.token, std::move(pob), ctx.deadline,
      [reply = std::move(reply)](std::optional<std::string> stored, std::exception_ptr error) {
        if (error) return reply(failureResponse(error));
        answer(reply, [&](HttpResponse& out) {
          if (!stored) {
            // Thrown inside answer, which turns it into the 409 response; outside it, nothing in
            // this callback would catch it.
            throw ApiError(409, "not registered",
                           "This token has no member yet; call api/RegisterStep1 first.");
          }
          const auto birth = parseDateTime(*stored);
          // The store gave a text that is no date, so the client is sent back to the first step.
          if (!birth) {
            throw ApiError(409, "not registered",
                           "The member of this token is not stored; call api/RegisterStep1.");
          }
          sendJson(
              out, 200,
              json{{"zodiac", std::string(sunSignThaiName(sunSign(birth->date.month, birth->date.day)))}});
        });
      });
}

void ReadingServer::notification(const json&, Context&, HttpResponse& res) {
  const CivilDate day = today();
  // clipIdOf(1, day) serves as a number for the day. When the date changes so does the key, and
  // the list is made afresh without anything having to be cleared.
  sendShared(res, shared_.get(sharedKey(SharedAnswer::Announcements, 0, 0, clipIdOf(1, day)), [&] {
    std::string out;
    JsonWriter w(out);
    w.beginObject().key("notify").beginArray();
    for (const auto& a : upcomingAnnouncements(day))
      w.beginObject().key("date").value(a.date).key("message").value(a.message).endObject();
    w.endArray().endObject();
    return out;
  }));
}

void ReadingServer::banner(const json&, Context&, HttpResponse& res) {
  // The key has no changing part, so an answer once made can be reused for every later request. It
  // contains the port, which therefore has to be known before the first call.
  sendShared(res, shared_.get(sharedKey(SharedAnswer::Banner), [&] {
    const std::string authority = publicAuthority();
    std::string out;
    JsonWriter(out)
        .beginObject()
        .key("image_url")
        .value(authority + "/static/banner.png")
        .key("link_url")
        .value(authority + "/promo")
        .endObject();
    return out;
  }));
}

// ---------------------------------------------------------------------------------------------
// Readings

void ReadingServer::availableClipList(const json& body, Context&, HttpResponse& res) {
  const auto fid = static_cast<int>(requireIntegerIn(body, "fid", 1, 3));
  const CivilDate day = today();
  // The clip id stands for both the reading and the day, so the three readings and different days
  // do not share an entry.
  sendShared(res, shared_.get(sharedKey(SharedAnswer::ClipList, 0, 0, clipIdOf(fid, day)), [&] {
    std::string out;
    JsonWriter w(out);
    w.beginObject().key("texts").beginArray();
    for (const auto& clip : clipList(fid, day))
      w.beginObject().key("id").value(clip.id).key("name").value(clip.name).endObject();
    w.endArray().endObject();
    return out;
  }));
}

void ReadingServer::clipText(const json& body, Context&, HttpResponse& res) {
  const auto fid = static_cast<int>(requireIntegerIn(body, "fid", 1, 3));
  const std::int64_t clipId = requireInteger(body, "clipId");
  // The upper limit depends on fid, which is why fid is read first.
  const auto seq = static_cast<int>(requireIntegerIn(body, "seq", 1, signCount(fid)));
  // Checked before the cache is asked, so made-up ids get their 404 without taking up entries. The
  // date found is also what the text is made from.
  const auto date = clipDate(fid, clipId, today());
  if (!date) throw ApiError(404, "unknown clip", "There is no such clip for this reading.");
  // A known clip's id is fid * 100000 + its day: small and positive.
  sendShared(res, shared_.get(sharedKey(SharedAnswer::ClipText, static_cast<std::uint64_t>(seq), 0,
                                        static_cast<std::uint64_t>(clipId)),
                              [&] {
                                std::string out;
                                JsonWriter(out)
                                    .beginObject()
                                    .key("text")
                                    .value(service::clipText(fid, clipId, *date, seq))
                                    .endObject();
                                return out;
                              }));
}

void ReadingServer::checkNumberGrade(const json& body, Context&, HttpResponse& res) {
  const std::string number = requireText(body, "number", 64);
  if (!isMobileNumber(number))
    throw ApiError(400, "invalid number", "\"number\" must be exactly ten digits.");
  std::string out;
  // Not put into shared_: ten free digits allow far too many different answers for a cache of
  // 4096.
  JsonWriter(out).beginObject().key("message").value(gradeMessage(number)).endObject();
  sendText(res, 200, std::move(out));
}

namespace {

void sendNumbers(HttpResponse& res, const std::vector<std::string>& numbers) {
  std::string out;
  JsonWriter w(out);
  w.beginObject().key("n2").beginArray();
  for (const auto& n : numbers) w.value(n);
  w.endArray().endObject();
  sendText(res, 200, std::move(out));
}

}  // namespace

void ReadingServer::designNumber1(const json& body, Context&, HttpResponse& res) {
  // The order is the meaning: the key at index a fills weights[a], so the list must keep the order
  // of the areas that designNumbers expects.
  static constexpr const char* kKeys[kAreaCount] = {"love",   "work", "money", "scholar",
                                                    "health", "luck", "travel"};
  Weights weights{};
  int sum = 0;
  for (int a = 0; a < kAreaCount; ++a) {
    weights[static_cast<std::size_t>(a)] = static_cast<int>(requireIntegerIn(body, kKeys[a], 0, 100));
    sum += weights[static_cast<std::size_t>(a)];
  }
  // Must be exact: 20, 20, 20, 10, 10, 10 and 10 pass, while a total of 99 is refused. With seven
  // values of at most 100 the sum cannot overflow.
  if (sum != 100) throw ApiError(400, "invalid weights", "The seven weights must add up to 100.");
  sendNumbers(res, designNumbers(weights));
}

void ReadingServer::designNumber2(const json& body, Context&, HttpResponse& res) {
  const std::int64_t category = requireInteger(body, "category");
  const std::int64_t occupation = requireInteger(body, "occupation");
  // The range test comes before the casts to int, so a huge number is refused instead of being cut
  // to a small one that looks right. Which occupations belong to which category is left to
  // occupationWeights, whose nullopt leads to the same error.
  const auto weights = category >= 1 && category <= 4 && occupation >= 1 && occupation <= 46
                           ? occupationWeights(static_cast<int>(category), static_cast<int>(occupation))
                           : std::nullopt;
  if (!weights) {
    throw ApiError(
        400, "unknown code",
        "\"category\" must be 1 to 4, with \"occupation\" 1 to 18 for category 1 and 19 to 46 otherwise.");
  }
  sendNumbers(res, designNumbers(*weights));
}

void ReadingServer::checkStella(const json& body, Context&, HttpResponse& res) {
  int stellas[2] = {0, 0};
  const char* keys[2] = {"DOB1", "DOB2"};
  for (int i = 0; i < 2; ++i) {
    const auto date = parseDate(requireText(body, keys[i], 64));
    if (!date) {
      throw ApiError(400, "invalid date",
                     std::string("\"") + keys[i] + "\" must be a real date from " + std::to_string(kMinYear) +
                         " to " + std::to_string(kMaxYear) + " such as \"1990-1-5\".");
    }
    // Animals are counted from 0 inside the service and from 1 in the API, hence the 1 added here.
    // matchStella takes it off again, so its input can be what this call returned.
    stellas[i] = cachedChineseAnimal(*date, config_.zodiacBoundary) + 1;
  }
  std::string out;
  JsonWriter(out).beginObject().key("stella1").value(stellas[0]).key("stella2").value(stellas[1]).endObject();
  sendText(res, 200, std::move(out));
}

void ReadingServer::matchStella(const json& body, Context&, HttpResponse& res) {
  // The range check allows 1 to 12 and the subtraction gives the index 0 to 11 that the texts are
  // looked up by.
  const int a = static_cast<int>(requireIntegerIn(body, "stella1", 1, 12)) - 1;
  const int b = static_cast<int>(requireIntegerIn(body, "stella2", 1, 12)) - 1;
  // The pair is ordered: a picks the portrait and b the partner's text, so 2 with 5 and 5 with 2
  // are separate entries, 12 times 12 in all. They do not depend on the date and can be reused on
  // any day.
  sendShared(res, shared_.get(sharedKey(SharedAnswer::Couple, static_cast<std::uint64_t>(a),
                                        static_cast<std::uint64_t>(b)),
                              [&] {
                                std::string out;
                                JsonWriter(out)
                                    .beginObject()
                                    .key("text1")
                                    .value(animalPortrait(a))
                                    .key("text2")
                                    .value(partnerPortrait(b))
                                    .key("text3")
                                    .value(pairReading(a, b))
                                    .endObject();
                                return out;
                              }));
}

}  // namespace service
