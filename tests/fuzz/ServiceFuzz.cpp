// The reading service's handlers and its reading of request bodies, on arbitrary bodies.
//
// The service runs in this process on loopback (an in-memory store, a fixed clock); each input is one
// POST. Input: byte 0 picks the endpoint, byte 1 bit 0 leaves the body as it is (otherwise a body that
// is a JSON object gets a valid token, so that the fuzzer reaches past the token check), the rest is
// the body. The same body also goes straight through the body readers (parseBody, requireText,
// requireInteger, requireIntegerIn) and the date readers. Checked besides "never crashes":
//   - the readers either give a value within their promise or throw ApiError with status 400;
//   - every answer is a JSON object with a status the service documents for bad input (never 500),
//     an error answer has "error" and "detail" texts, and a 200 answer has the endpoint's keys (and,
//     for a few endpoints, values as the wire rules describe them).

#include "common/Dates.h"
#include "http/JsonInput.h"
#include "http/Server.h"
#include "store/Database.h"
#include "store/SqliteStore.h"

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

namespace {

using nlohmann::json;

struct Endpoint {
  const char* path;
  std::initializer_list<const char*> answerKeys;
};

const Endpoint kEndpoints[] = {
    {"/api/VerifyAccount", {"Token", "version", "error"}},
    {"/api/RegisterStep1", {"memberid", "zodiac"}},
    {"/api/RegisterStep2", {"zodiac"}},
    {"/api/notification", {"notify"}},
    {"/api/banner", {"image_url", "link_url"}},
    {"/api/AvailableClipList2", {"texts"}},
    {"/api/ClipText2", {"text"}},
    {"/api/CheckNumberGrade", {"message"}},
    {"/api/DesignNumber1", {"n2"}},
    {"/api/DesignNumber2", {"n2"}},
    {"/api/CheckStella", {"stella1", "stella2"}},
    {"/api/MatchStella", {"text1", "text2", "text3"}},
};
constexpr int kEndpointCount = sizeof(kEndpoints) / sizeof(kEndpoints[0]);

[[noreturn]] void fail(const std::string& what, const std::string& path, const std::string& body) {
  std::fprintf(stderr, "%s: %s\nbody: %s\n", path.c_str(), what.c_str(), body.c_str());
  std::abort();
}

struct Service {
  service::ManualClock clock{service::daysFromCivil({2026, 12, 24}) * 86400 + 9 * 3600};
  service::SqliteStore db{":memory:"};
  std::unique_ptr<service::ReadingServer> server;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
  std::string token;

  Service() {
    service::ServerConfig config;
    config.port = 0;
    config.threads = 2;
    config.logRequests = false;
    server = std::make_unique<service::ReadingServer>(config, db, clock);
    const int port = server->bind();
    thread = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    const auto verify = client->Post("/api/VerifyAccount", R"({"MemberId":"0","UDID":"356938035643809"})",
                                     "application/json");
    if (!verify || verify->status != 200) std::abort();
    token = json::parse(verify->body).at("Token").get<std::string>();
    // A registered member, so that RegisterStep2 and the readings find one.
    const json step1 = {{"token", token},
                        {"name", "fuzz"},
                        {"DOB", "1990-01-01T00:00:00"},
                        {"udid", "356938035643809"},
                        {"brand", "desk"}};
    const auto registered = client->Post("/api/RegisterStep1", step1.dump(), "application/json");
    if (!registered || registered->status != 200) std::abort();
  }
};

Service& running() {
  static Service* s = new Service();  // lives for the process; the fuzzer exits without unwinding
  return *s;
}

template <typename Read>
void expectValueOr400(const char* what, const std::string& body, Read read) {
  try {
    read();
  } catch (const service::ApiError& e) {
    if (e.status() != 400) fail(std::string(what) + " threw status " + std::to_string(e.status()), "", body);
  } catch (const std::exception& e) {
    fail(std::string(what) + " threw a non-ApiError: " + e.what(), "", body);
  }
}

void readDirectly(const std::string& body) {
  if (auto d = service::parseDate(body)) {
    if (!service::isRealDate(d->year, d->month, d->day) || d->year < service::kMinYear ||
        d->year > service::kMaxYear) {
      fail("parseDate gave a date it refuses", "", body);
    }
  }
  if (auto t = service::parseDateTime(body)) {
    if (!service::isRealDate(t->date.year, t->date.month, t->date.day) || t->hour < 0 || t->hour > 23 ||
        t->minute < 0 || t->minute > 59 || t->second < 0 || t->second > 59) {
      fail("parseDateTime gave an impossible time", "", body);
    }
  }
  json parsed;
  try {
    parsed = service::parseBody(body);
  } catch (const service::ApiError& e) {
    if (e.status() != 400) fail("parseBody threw status " + std::to_string(e.status()), "", body);
    return;
  } catch (const std::exception& e) {
    fail(std::string("parseBody threw a non-ApiError: ") + e.what(), "", body);
  }
  if (!parsed.is_object()) fail("parseBody gave no object", "", body);
  for (const char* key : {"token", "name", "DOB", "DOB1", "POB", "number", "fid", "seq", "stella1", "love"}) {
    expectValueOr400("requireKey", body, [&] { (void)service::requireKey(parsed, key); });
    expectValueOr400("requireText", body, [&] {
      const std::string text = service::requireText(parsed, key, 16);
      if (text.size() > 16) fail("requireText gave more than its bound", "", body);
      if (auto d = service::parseDate(text)) {
        if (!service::isRealDate(d->year, d->month, d->day))
          fail("parseDate gave an impossible date", "", body);
      }
    });
    expectValueOr400("requireInteger", body, [&] { (void)service::requireInteger(parsed, key); });
    expectValueOr400("requireIntegerIn", body, [&] {
      const std::int64_t v = service::requireIntegerIn(parsed, key, -3, 12);
      if (v < -3 || v > 12) fail("requireIntegerIn gave a value out of its range", "", body);
    });
  }
}

// What the wire rules promise about a few answers' values.
bool answerValuesHold(std::string_view path, const json& a) {
  const auto stella = [](const json& v) {
    return v.is_number_integer() && v.get<int>() >= 1 && v.get<int>() <= 12;
  };
  if (path == "/api/RegisterStep1") return a["memberid"].is_string() && a["memberid"] != "0";
  if (path == "/api/notification") return a["notify"].is_array();
  if (path == "/api/AvailableClipList2") return a["texts"].is_array();
  if (path == "/api/CheckStella") return stella(a["stella1"]) && stella(a["stella2"]);
  if (path == "/api/DesignNumber1" || path == "/api/DesignNumber2") {
    if (!a["n2"].is_array() || a["n2"].size() != 5) return false;
    for (const json& n : a["n2"]) {
      if (!n.is_string() || n.get_ref<const std::string&>().size() != 10) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Service& s = running();
  const Endpoint& endpoint = kEndpoints[data[0] % kEndpointCount];
  std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  readDirectly(body);

  if (!(data[1] & 1)) {
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_object()) {
      parsed["token"] = s.token;
      body = parsed.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  const auto result = s.client->Post(endpoint.path, body, "application/json");
  if (!result) fail("no answer: " + httplib::to_string(result.error()), endpoint.path, body);
  const int status = result->status;
  if (status != 200 && status != 400 && status != 401 && status != 404 && status != 409 && status != 413) {
    fail("status " + std::to_string(status) + ", answer " + result->body, endpoint.path, body);
  }
  const json answer = json::parse(result->body, nullptr, false);
  if (!answer.is_object()) fail("answer is no JSON object: " + result->body, endpoint.path, body);
  if (status == 200) {
    for (const char* key : endpoint.answerKeys) {
      if (!answer.contains(key)) fail(std::string("200 answer without \"") + key + "\"", endpoint.path, body);
    }
    if (!answerValuesHold(endpoint.path, answer))
      fail("200 answer out of its promise: " + result->body, endpoint.path, body);
  } else if (!answer.contains("error") || !answer["error"].is_string() || !answer.contains("detail") ||
             !answer["detail"].is_string()) {
    fail("error answer without error and detail texts: " + result->body, endpoint.path, body);
  }
  return 0;
}
