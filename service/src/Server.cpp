/*
 * Answers a JSON API over HTTP for accounts, sign readings and phone-number readings, plus a
 * banner image and a promo page. The constructor registers the routes, bind() takes the port, and
 * run() blocks in the accept loop until stop() is called from another thread. An API POST goes
 * through handleApi, which parses the body, checks the token if the route needs one, calls the
 * member handler and sends the json it returns. Handlers refuse input by throwing ApiError, which
 * handleApi turns into an error answer. Configuration, the rendered banner and the account store
 * are shared by all workers.
 */
#include "Server.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Announcements.h"
#include "Banner.h"
#include "Compatibility.h"
#include "Horoscope.h"
#include "JsonInput.h"
#include "Numerology.h"

namespace service {

using nlohmann::json;

// Lives on the stack of handleApi for one call. It refers to the request rather than copying it,
// so a handler must not keep it after returning.
struct ReadingServer::Context {
  const httplib::Request& request;
  TokenCheck token;
};

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Used to answer 405 to other methods on the API paths. Keep it in step with the routeApi calls in
// the constructor: a path routed there but left out here would answer 404 to a GET.
constexpr const char* kApiPaths[] = {"/api/VerifyAccount", "/api/RegisterStep1",    "/api/RegisterStep2",
                                     "/api/notification",  "/api/banner",           "/api/AvailableClipList2",
                                     "/api/ClipText2",     "/api/CheckNumberGrade", "/api/DesignNumber1",
                                     "/api/DesignNumber2", "/api/CheckStella",      "/api/MatchStella"};

// Start of the request being served on this worker; the logger runs on the same thread.
thread_local std::chrono::steady_clock::time_point tRequestStart;
// Tells the logger whether tRequestStart belongs to the current request. A request that fails
// before the pre-routing handler runs is logged with 0 ms instead of a stale start time.
thread_local bool tRequestTimed = false;

// The replace handler swaps invalid UTF-8 for the replacement character. With the default handler,
// dump() would throw on such text and the answer would be lost.
void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJsonType);
}

void sendError(httplib::Response& res, int status, std::string_view error, std::string_view detail) {
  sendJson(res, status, errorBody(error, detail));
}

// Paths come from the client: keep the log one line of printable ASCII.
std::string loggablePath(const std::string& path) {
  std::string out;
  for (char c : path.substr(0, 200)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

void writeLogLine(const std::string& line) {
  // One write per line, so lines from several workers never interleave.
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// Covers statuses that the HTTP library sets itself. Unlisted codes fall into two groups: 502
// gives "internal error", 429 gives "request failed".
std::string_view statusError(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 413:
      return "body too large";
    case 414:
      return "uri too long";
    case 503:
      return "busy";
    default:
      return status >= 500 ? "internal error" : "request failed";
  }
}

// Brackets and colons are let in for IPv6 hosts and ports. A slash, '@', space or quote is
// refused, because publicAuthority's result is pasted into links.
bool isAuthorityChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '[' || c == ']';
}

// Accepts the id as text or as an integer, so "17" and 17 give the same text. A number with a
// fraction part, such as 17.0, is refused, while an empty string passes.
std::string memberIdText(const json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > 32) throw ApiError(400, "too long", "\"MemberId\" is too long.");
    return text;
  }
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  throw ApiError(400, "wrong type", "\"MemberId\" must be text.");
}

}  // namespace

// The parameter is moved from, so everything after it must read config_. Since members are
// initialised in declaration order, config_ has to be declared before accounts_, which takes the
// token lifetime from it.
ReadingServer::ReadingServer(ServerConfig config, Database& db, const Clock& clock)
    : config_(std::move(config)),
      clock_(clock),
      accounts_(db, clock, config_.tokenLifetimeSeconds),
      bannerPng_(renderBannerPng()) {
  // Zero or a negative setting becomes one worker; a negative value cast to size_t would ask for
  // an enormous pool.
  const int threads = config_.threads > 0 ? config_.threads : 1;
  // The library calls this factory when listening begins and owns the pool it returns.
  http_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  http_.set_payload_max_length(kMaxBodyBytes);
  // An idle kept-alive connection occupies a worker, so a short timeout hands the worker back to
  // other clients.
  http_.set_keep_alive_timeout(2);
  // Headers and body go out in separate writes; without this each answer waits for a delayed ACK.
  http_.set_tcp_nodelay(true);

  // Returning Unhandled lets normal routing continue after the clock has been started.
  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tRequestStart = std::chrono::steady_clock::now();
    tRequestTimed = true;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (config_.logRequests) {
    http_.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      double ms = 0;
      if (tRequestTimed) {
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tRequestStart)
                 .count();
      }
      // Cleared after use, so the next request on this thread cannot inherit the old start time.
      tRequestTimed = false;
      char timing[32];
      std::snprintf(timing, sizeof timing, " %d %.2f ms\n", res.status, ms);
      writeLogLine(loggablePath(req.method) + " " + loggablePath(req.path) + timing);
    });
  }
  // Statuses that cpp-httplib sets by itself (404, 413, 400) get the same JSON shape as ours.
  http_.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // The library also calls this handler for error answers that sendError has already filled.
        // Those have a body and must pass through unchanged.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const std::string_view error = statusError(res.status);
        std::string detail = "The request failed.";
        if (res.status == 404) detail = "There is no such path.";
        if (res.status == 413) detail = "The request body is larger than 64 KiB.";
        if (res.status == 400) detail = "The request could not be read.";
        sendError(res, res.status, error, detail);
        return httplib::Server::HandlerResponse::Handled;
      }));
  // Catches what escapes from handlers without their own try block, such as the one for /promo.
  // The exception's text is not sent to the client.
  http_.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    sendError(res, 500, "internal error", "The service failed to answer.");
  });

  // The one API route without a token, because it is where a client gets one.
  routeApi("/api/VerifyAccount", false, &ReadingServer::verifyAccount);
  routeApi("/api/RegisterStep1", true, &ReadingServer::registerStep1);
  routeApi("/api/RegisterStep2", true, &ReadingServer::registerStep2);
  routeApi("/api/notification", true, &ReadingServer::notification);
  routeApi("/api/banner", true, &ReadingServer::banner);
  routeApi("/api/AvailableClipList2", true, &ReadingServer::availableClipList);
  routeApi("/api/ClipText2", true, &ReadingServer::clipText);
  routeApi("/api/CheckNumberGrade", true, &ReadingServer::checkNumberGrade);
  routeApi("/api/DesignNumber1", true, &ReadingServer::designNumber1);
  routeApi("/api/DesignNumber2", true, &ReadingServer::designNumber2);
  routeApi("/api/CheckStella", true, &ReadingServer::checkStella);
  routeApi("/api/MatchStella", true, &ReadingServer::matchStella);

  const auto postOnly = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "POST");
    sendError(res, 405, "method not allowed", "This path answers POST only.");
  };
  // HEAD needs no entry, since the library serves it through the GET handlers.
  for (const char* path : kApiPaths) {
    http_.Get(path, postOnly);
    http_.Put(path, postOnly);
    http_.Patch(path, postOnly);
    http_.Delete(path, postOnly);
    http_.Options(path, postOnly);
  }

  const auto getOnly = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "GET, HEAD");
    sendError(res, 405, "method not allowed", "This path answers GET only.");
  };
  http_.Get("/static/banner.png", [this](const httplib::Request&, httplib::Response& res) {
    // The image is drawn once in the constructor, and an empty string means that drawing failed.
    // The server still starts in that case; only this path answers 500.
    if (bannerPng_.empty()) {
      sendError(res, 500, "internal error", "The banner could not be drawn.");
      return;
    }
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(bannerPng_, "image/png");
  });
  http_.Get("/promo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(promoPageHtml(), "text/html; charset=utf-8");
  });
  for (const char* path : {"/static/banner.png", "/promo"}) {
    http_.Post(path, getOnly);
    http_.Put(path, getOnly);
    http_.Patch(path, getOnly);
    http_.Delete(path, getOnly);
  }
}

// Waits for a started run() to return, so no worker is still using the members when they are
// destroyed.
ReadingServer::~ReadingServer() {
  stop();
}

// Must succeed before run(), which listens on the socket opened here. Port 0 lets the system
// choose a free port; the number actually taken is returned and kept in port_ for publicAuthority.
int ReadingServer::bind() {
  if (config_.port == 0) {
    port_ = http_.bind_to_any_port(config_.bindAddress);
    // Folds the library's negative failure value into 0, so the check below handles both ways of
    // binding.
    if (port_ < 0) port_ = 0;
  } else if (http_.bind_to_port(config_.bindAddress, config_.port)) {
    port_ = config_.port;
  }
  if (port_ <= 0) {
    throw std::runtime_error("cannot listen on " + config_.bindAddress + ":" + std::to_string(config_.port));
  }
  return port_;
}

void ReadingServer::run() {
  // run() sets runStarted_ and then reads stopRequested_, while stop() writes and reads them the
  // other way round. Whatever the interleaving, at least one side notices the other; swapping the
  // lines could leave the server listening after stop() has returned.
  runStarted_ = true;
  if (!stopRequested_) http_.listen_after_bind();
  // Notifying with the mutex held keeps stop(), and with it the destructor, from moving on before
  // notify_all() has returned.
  std::lock_guard<std::mutex> lock(runMutex_);
  runFinished_ = true;
  runDone_.notify_all();
}

// Before run() has started this only leaves the request behind, and run() then skips listening.
// Otherwise it blocks until run() ends. Do not call it from a request handler: run() waits for its
// workers, so the handler would be waiting for itself.
void ReadingServer::stop() {
  stopRequested_ = true;
  if (!runStarted_) return;
  // httplib's stop() only takes effect once its accept loop runs; retry until run() returns.
  std::unique_lock<std::mutex> lock(runMutex_);
  while (!runFinished_) {
    if (http_.is_running()) http_.stop();
    // Releases the mutex while waiting, which run() needs in order to set runFinished_.
    runDone_.wait_for(lock, std::chrono::milliseconds(5));
  }
}

void ReadingServer::routeApi(const char* path, bool needsToken, Handler handler) {
  http_.Post(path, [this, needsToken, handler](const httplib::Request& req, httplib::Response& res) {
    handleApi(needsToken, handler, req, res);
  });
}

void ReadingServer::handleApi(bool needsToken, Handler handler, const httplib::Request& req,
                              httplib::Response& res) {
  try {
    if (req.body.size() > kMaxBodyBytes)
      throw ApiError(413, "body too large", "The request body is larger than 64 KiB.");
    // Parsing comes before the token check because the token travels inside the body.
    const json body = parseBody(req.body);
    Context ctx{req, {}};
    if (needsToken) {
      const auto it = body.find("token");
      // A token that is absent, empty or not a string leaves the check in its default state.
      if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        const auto& token = it->get_ref<const std::string&>();
        // Ours are 32 characters; anything far longer is not worth hashing.
        ctx.token.state = TokenState::Unknown;
        // Unknown is set beforehand, so a token of 129 bytes or more gets the same 401 as an
        // unrecognised one, without a store lookup.
        if (token.size() <= 128) ctx.token = accounts_.checkToken(token);
      }
      switch (ctx.token.state) {
        case TokenState::Valid:
          break;
        case TokenState::Missing:
          throw ApiError(401, "invalid token",
                         "The request carries no access token; call api/VerifyAccount.");
        case TokenState::Unknown:
          throw ApiError(401, "invalid token", "The access token is not known; call api/VerifyAccount.");
        case TokenState::Expired:
          throw ApiError(401, "invalid token", "The access token has expired; call api/VerifyAccount.");
      }
    }
    // The response is written only after the handler returns, so a handler that throws leaves no
    // partial answer behind.
    sendJson(res, 200, (this->*handler)(body, ctx));
  } catch (const ApiError& e) {
    sendError(res, e.status(), e.error(), e.detail());
  } catch (const DatabaseError& e) {
    // The store's own message goes to the log only; the client gets a general text.
    writeLogLine(std::string("store error: ") + e.what() + "\n");
    if (e.busy()) {
      res.set_header("Retry-After", "1");
      sendError(res, 503, "busy", "The store is busy; try again shortly.");
    } else {
      sendError(res, 500, "internal error", "The store failed.");
    }
  } catch (const std::exception& e) {
    writeLogLine(std::string("handler error: ") + e.what() + "\n");
    sendError(res, 500, "internal error", "The service failed to answer.");
  }
}

// Builds links on the host name the client itself used, so they work under whichever name reached
// the service. One unexpected character discards the whole header.
std::string ReadingServer::publicAuthority(const httplib::Request& req) const {
  const std::string host = req.get_header_value("Host");
  bool ok = !host.empty() && host.size() <= 255;
  for (char c : host) ok = ok && isAuthorityChar(c);
  if (ok) return host;
  // No usable Host header: fall back to the address we listen on.
  std::string address = config_.bindAddress;
  // A wildcard address can be listened on but is no destination for a client, so loopback stands
  // in for it.
  if (address == "0.0.0.0" || address == "::" || address.empty()) address = "127.0.0.1";
  // Brackets separate an IPv6 address from the port: "::1" with port 8080 becomes "[::1]:8080".
  if (address.find(':') != std::string::npos) address = "[" + address + "]";
  return address + ":" + std::to_string(port_);
}

// Takes the day from clock_, so announcements and clips change over together at local midnight.
CivilDate ReadingServer::today() const {
  return localDateTime(clock_.nowSeconds()).date;
}

// ---------------------------------------------------------------------------------------------
// Accounts

json ReadingServer::verifyAccount(const json& body, Context&) {
  const std::string member = memberIdText(requireKey(body, "MemberId"));
  const std::string udid = requireText(body, "UDID");
  // The plain token appears only in this answer. The store keeps a digest, so a lost token cannot
  // be read back and a new one must be issued.
  const std::string token = accounts_.issueToken(member, udid);
  return json{{"Token", token}, {"version", config_.version}, {"error", false}};
}

json ReadingServer::registerStep1(const json& body, Context& ctx) {
  MemberRecord record;
  record.name = requireText(body, "name", 512);
  const std::string dob = requireText(body, "DOB", 64);
  record.udid = requireText(body, "udid");
  record.brand = requireText(body, "brand");
  const auto birth = parseDateTime(dob);
  if (!birth) {
    throw ApiError(400, "invalid date", "\"DOB\" must be a real date such as \"1990-01-01T00:00:00\".");
  }
  // Stored in one normalised form, which registerStep2 parses again to find the sun sign.
  record.birth = isoSeconds(*birth);
  const std::int64_t id = accounts_.registerMember(ctx.token, record);
  // The configured boundary decides which animal year a birth near the turn of the year belongs
  // to.
  const int animal = chineseAnimal(birth->date, config_.zodiacBoundary);
  return json{{"memberid", std::to_string(id)}, {"zodiac", std::string(animalThaiName(animal))}};
}

json ReadingServer::registerStep2(const json& body, Context& ctx) {
  const std::string pob = requireText(body, "POB", 512);
  // The member is linked to the token by registerStep1, so the two steps must come in that order.
  if (!ctx.token.memberId) {
    throw ApiError(409, "not registered", "This token has no member yet; call api/RegisterStep1 first.");
  }
  const auto stored = accounts_.member(*ctx.token.memberId);
  const auto birth = stored ? parseDateTime(stored->birth) : std::nullopt;
  // The birthplace is written only if the stored birth could be read. A false result from the
  // update means that the member row is gone.
  if (!birth || !accounts_.setBirthplace(*ctx.token.memberId, pob)) {
    throw ApiError(409, "not registered", "The member of this token is not stored; call api/RegisterStep1.");
  }
  return json{{"zodiac", std::string(sunSignThaiName(sunSign(birth->date.month, birth->date.day)))}};
}

json ReadingServer::notification(const json&, Context&) {
  // Starts as an array so that a day without announcements gives [] and not null.
  json list = json::array();
  for (const auto& a : upcomingAnnouncements(today()))
    list.push_back(json{{"message", a.message}, {"date", a.date}});
  return json{{"notify", list}};
}

// Both links consist of authority and path, without a scheme.
json ReadingServer::banner(const json&, Context& ctx) {
  const std::string authority = publicAuthority(ctx.request);
  return json{{"image_url", authority + "/static/banner.png"}, {"link_url", authority + "/promo"}};
}

// ---------------------------------------------------------------------------------------------
// Readings

json ReadingServer::availableClipList(const json& body, Context&) {
  const auto fid = static_cast<int>(requireIntegerIn(body, "fid", 1, 3));
  json texts = json::array();
  for (const auto& clip : clipList(fid, today())) texts.push_back(json{{"id", clip.id}, {"name", clip.name}});
  return json{{"texts", texts}};
}

json ReadingServer::clipText(const json& body, Context&) {
  const auto fid = static_cast<int>(requireIntegerIn(body, "fid", 1, 3));
  const std::int64_t clipId = requireInteger(body, "clipId");
  // The upper limit depends on the reading, so fid has to be validated first.
  const auto seq = static_cast<int>(requireIntegerIn(body, "seq", 1, signCount(fid)));
  // The id is resolved against today's date, so one that was listed earlier may no longer be
  // found.
  const auto date = clipDate(fid, clipId, today());
  if (!date) throw ApiError(404, "unknown clip", "There is no such clip for this reading.");
  // The qualifier is required: inside the class, plain clipText would find this member function
  // and not the free one.
  return json{{"text", service::clipText(fid, clipId, *date, seq)}};
}

json ReadingServer::checkNumberGrade(const json& body, Context&) {
  const std::string number = requireText(body, "number", 64);
  // Establishes the precondition of gradeMessage.
  if (!isMobileNumber(number))
    throw ApiError(400, "invalid number", "\"number\" must be exactly ten digits.");
  return json{{"message", gradeMessage(number)}};
}

json ReadingServer::designNumber1(const json& body, Context&) {
  // The order must follow enum Area, because the same index picks both the key and the weight.
  static constexpr const char* kKeys[kAreaCount] = {"love",   "work", "money", "scholar",
                                                    "health", "luck", "travel"};
  Weights weights{};
  int sum = 0;
  for (int a = 0; a < kAreaCount; ++a) {
    weights[static_cast<std::size_t>(a)] = static_cast<int>(requireIntegerIn(body, kKeys[a], 0, 100));
    sum += weights[static_cast<std::size_t>(a)];
  }
  // Also guarantees designNumbers its weights that are not all zero. Seven weights of 14 add up to
  // 98 and are refused.
  if (sum != 100) throw ApiError(400, "invalid weights", "The seven weights must add up to 100.");
  return json{{"n2", designNumbers(weights)}};
}

json ReadingServer::designNumber2(const json& body, Context&) {
  const std::int64_t category = requireInteger(body, "category");
  const std::int64_t occupation = requireInteger(body, "occupation");
  // Ranges are checked in 64 bits before narrowing, so 4294967297 cannot wrap round to 1. Pairings
  // are left to occupationWeights: category 1 with occupation 20 passes here but yields nullopt.
  const auto weights = category >= 1 && category <= 4 && occupation >= 1 && occupation <= 46
                           ? occupationWeights(static_cast<int>(category), static_cast<int>(occupation))
                           : std::nullopt;
  if (!weights) {
    throw ApiError(
        400, "unknown code",
        "\"category\" must be 1 to 4, with \"occupation\" 1 to 18 for category 1 and 19 to 46 otherwise.");
  }
  return json{{"n2", designNumbers(*weights)}};
}

json ReadingServer::checkStella(const json& body, Context&) {
  int stellas[2] = {0, 0};
  const char* keys[2] = {"DOB1", "DOB2"};
  for (int i = 0; i < 2; ++i) {
    const auto date = parseDate(requireText(body, keys[i], 64));
    if (!date) {
      throw ApiError(400, "invalid date",
                     std::string("\"") + keys[i] + "\" must be a real date from " + std::to_string(kMinYear) +
                         " to " + std::to_string(kMaxYear) + " such as \"1990-1-5\".");
    }
    // Animals are counted from 0 internally and from 1 in the API; matchStella subtracts the 1
    // again.
    stellas[i] = chineseAnimal(*date, config_.zodiacBoundary) + 1;
  }
  return json{{"stella1", stellas[0]}, {"stella2", stellas[1]}};
}

// Takes the numbers that checkStella returns, so 12 becomes index 11.
json ReadingServer::matchStella(const json& body, Context&) {
  const int a = static_cast<int>(requireIntegerIn(body, "stella1", 1, 12)) - 1;
  const int b = static_cast<int>(requireIntegerIn(body, "stella2", 1, 12)) - 1;
  return json{{"text1", animalPortrait(a)}, {"text2", animalPortrait(b)}, {"text3", pairReading(a, b)}};
}

}  // namespace service
