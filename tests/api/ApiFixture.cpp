/*
 * Runs requests against a scripted loopback server and records the events they emit. Each test
 * gets its own data folder, server and services, and static state such as DataManager::HOST is put
 * back afterwards. A request moves forward while the services are pumped: run attaches a Recorder,
 * loads, pumps until an event shows up, then settles so that a surplus event is counted too.
 */
#include "ApiFixture.h"

#include "SoravaHoroEvents.h"
#include "imei/Deviceimei.h"
#include "manager/DataManager.h"

#include <cstdlib>

namespace apitest {

Recorder::Recorder(BaseAPI& api) : api_(&api), alive_(api.aliveToken()) {
  complete_ = api.addEventListener(appevents::kComplete, [this](core::Event&) { ++outcome_.completes; });
  error_ = api.addEventListener(APIErrorEvent::ERROR, [this](core::Event& e) {
    // Counted before the type check, so done() turns true and pumping ends even for a foreign
    // event.
    ++outcome_.errors;
    auto* error = dynamic_cast<APIErrorEvent*>(&e);
    ASSERT_NE(error, nullptr) << "an \"error\" that is no APIErrorEvent";
    outcome_.errorMessage = error->errorMessage;
    outcome_.code = error->code;
  });
}

Recorder::~Recorder() {
  // A listener may have deleted the request by now, which leaves api_ dangling; only the weak
  // token can tell.
  if (alive_.expired()) return;
  api_->removeEventListener(complete_);
  api_->removeEventListener(error_);
}

void ApiFixture::SetUp() {
  // mkdtemp overwrites the X's in place, so pattern holds the real folder name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "sh-api-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  dataDir_ = pattern;
  server_ = std::make_unique<TestServer>();
  savedHost_ = DataManager::HOST;
  DataManager::HOST = server_->url();
  restart();
  Deviceimei::resetForTesting();
}

void ApiFixture::TearDown() {
  DataManager::resetForTesting();
  Deviceimei::resetForTesting();
  services_.reset();
  // The empty set keeps the global one from pointing into the services just destroyed.
  platform::installServices(platform::Services{});
  server_.reset();
  DataManager::HOST = savedHost_;
  std::error_code ignored;
  std::filesystem::remove_all(dataDir_, ignored);
}

void ApiFixture::restart(platform::KeyValueStores* stores) {
  DataManager::resetForTesting();
  services_.reset();
  platform::desktop::DesktopOptions options;
  options.dataDir = dataDir_;
  options.virtualTime = true;
  options.headless = true;
  options.http.connectTimeout = std::chrono::milliseconds(2000);
  options.http.stallTimeout = std::chrono::seconds(1);
  options.http.requestDeadline = std::chrono::milliseconds(2000);
  services_ = std::make_unique<platform::desktop::DesktopServices>(options);
  platform::Services set = services_->services();
  if (stores) set.stores = stores;
  platform::installServices(set);
}

bool ApiFixture::pumpUntil(const std::function<bool()>& done, double advanceMs, int maxRounds) {
  for (int round = 0; round < maxRounds && !done(); ++round) {
    platform::pumpServices();
    if (done()) break;
    // Virtual time moves only while no transfer runs. With advanceMs 100, a 4000 ms timer needs 40
    // idle rounds; with 0 it is never reached.
    if (services_->http().activeCount() > 0) {
      services_->http().waitForActivity(20);
    } else if (advanceMs > 0) {
      services_->manualClock()->advance(advanceMs);
    }
  }
  return done();
}

void ApiFixture::settle(int rounds) {
  // Wait on events, not on time: every answer the server wrote has reached the client and been delivered
  // (only the transfers the server holds on purpose may still run), so "nothing else arrived" means it.
  EXPECT_TRUE(server_->waitUntilAnswered()) << "the test server did not answer";
  // Held transfers stay active, so the target is their number, not zero.
  pumpUntil([&] { return services_->http().activeCount() <= server_->hanging(); });
  for (int i = 0; i < rounds; ++i) platform::pumpServices();
}

Outcome ApiFixture::run(BaseAPI& api) {
  Recorder recorder(api);
  api.load();
  EXPECT_TRUE(pumpUntil([&] { return recorder.done(); })) << "the request emitted nothing";
  settle();
  return recorder.outcome();
}

Outcome ApiFixture::answer(BaseAPI& api, const std::string& path, Reply reply) {
  server_->reply(path, std::move(reply));
  return run(api);
}

nlohmann::json ApiFixture::lastBody(const std::string& path) {
  const std::string body = server_->last(path).body;
  // The false turns exceptions off; bad text comes back as a discarded value.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << body;
  return parsed;
}

std::unique_ptr<platform::KeyValueStore> ApiFixture::openStore(const std::string& name) {
  return platform::services().stores->open(name);
}

}  // namespace apitest
