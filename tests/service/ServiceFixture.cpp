#include "ServiceFixture.h"

#include <stdlib.h>

#include <filesystem>

#include "Dates.h"

namespace service::test {

std::int64_t utc(int year, int month, int day, int hour, int minute) {
  return daysFromCivil(CivilDate{year, month, day}) * 86400 + hour * 3600 + minute * 60;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "soravahoro-service-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

RunningServer::RunningServer(const std::string& dbPath, const Clock& clock, ServerConfig config) {
  config.port = 0;
  config.bindAddress = "127.0.0.1";
  config.logRequests = false;
  db_ = std::make_unique<Database>(dbPath);
  server_ = std::make_unique<ReadingServer>(config, *db_, clock);
  port_ = server_->bind();
  thread_ = std::thread([this] { server_->run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_keep_alive(true);
  client_->set_tcp_nodelay(true);
}

RunningServer::~RunningServer() {
  client_.reset();
  server_->stop();
  thread_.join();
}

namespace {

Answer toAnswer(const httplib::Result& result) {
  Answer a;
  if (!result) return a;
  a.status = result->status;
  a.raw = result->body;
  a.contentType = result->get_header_value("Content-Type");
  a.body = nlohmann::json::parse(a.raw, nullptr, false);
  if (a.body.is_discarded()) a.body = nullptr;
  return a;
}

}  // namespace

Answer RunningServer::post(const std::string& path, const nlohmann::json& body) {
  return postRaw(path, body.dump());
}

Answer RunningServer::postRaw(const std::string& path, const std::string& body, const char* type) {
  return toAnswer(client_->Post(path.c_str(), body, type));
}

Answer RunningServer::get(const std::string& path) {
  return toAnswer(client_->Get(path.c_str()));
}

std::string RunningServer::newToken(const std::string& udid) {
  const Answer a = post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", udid}});
  if (a.status != 200 || !a.body.contains("Token")) return {};
  return a.body["Token"].get<std::string>();
}

}  // namespace service::test
