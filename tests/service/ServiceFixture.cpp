/*
 * Gives service tests a place to store data, a running server and a client to call it. A store
 * address comes from the environment: a file in a temporary directory for SQLite, or a schema
 * created for one object in PostgreSQL. The server opens that address, runs on its own thread and
 * is called over loopback HTTP, each reply being reduced to a plain Answer. Teardown goes the
 * other way, client, server, thread, and the directory and store must outlive the server using
 * them.
 */
#include "ServiceFixture.h"

#include <stdlib.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/Dates.h"

namespace service::test {

// For 2026-12-22 12:00 this is 20809 days * 86400 + 43200 = 1797940800.
std::int64_t utc(int year, int month, int day, int hour, int minute) {
  return daysFromCivil(CivilDate{year, month, day}) * 86400 + hour * 3600 + minute * 60;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "soravahoro-service-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so the string itself is the path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string testBackend() {
  const char* b = std::getenv("SORAVAHORO_TEST_BACKEND");
  const char* f = std::getenv("SORAVAHORO_TEST_PG_FILE");
  // A non-empty file variable selects PostgreSQL by itself, whatever the backend variable says.
  return (b && std::string(b) == "postgresql") || (f && *f) ? "postgresql" : "sqlite";
}

std::string testPostgresAddress() {
  if (const char* a = std::getenv("SORAVAHORO_TEST_PG"); a && *a) return a;
  if (const char* f = std::getenv("SORAVAHORO_TEST_PG_FILE"); f && *f) {
    std::ifstream in(f);
    std::string line;
    if (std::getline(in, line)) return line;
  }
  return {};
}

namespace {

// Opens a connection for each call. Errors are copied out first and thrown only after the result
// and connection are freed. With several statements in one string, PQexec returns the last result
// only; an SQL NULL reads as an empty string.
std::vector<std::vector<std::string>> runSql(const std::string& address, const std::string& statement) {
  PGconn* pg = PQconnectdb(address.c_str());
  std::string error;
  std::vector<std::vector<std::string>> rows;
  if (PQstatus(pg) != CONNECTION_OK) {
    error = PQerrorMessage(pg);
  } else {
    PGresult* r = PQexec(pg, statement.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
      error = PQresultErrorMessage(r);
    for (int i = 0; i < PQntuples(r); ++i) {
      rows.emplace_back();
      for (int j = 0; j < PQnfields(r); ++j) rows.back().emplace_back(PQgetvalue(r, i, j));
    }
    PQclear(r);
  }
  PQfinish(pg);
  if (!error.empty()) throw std::runtime_error("test SQL failed: " + error);
  return rows;
}

}  // namespace

TestStore::TestStore(const TempDir& dir) {
  if (testBackend() != "postgresql") {
    address_ = dir.file("service.db");
    return;
  }
  base_ = testPostgresAddress();
  if (base_.empty()) return;
  static std::atomic<int> counter{0};
  // The process id separates parallel test processes and the counter separates stores within one,
  // as in t4711_0.
  schema_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  runSql(base_, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
  // %3D is an encoded "=", so each connection opened with this address starts in the test's
  // schema.
  address_ =
      base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
}

TestStore::~TestStore() {
  if (schema_.empty()) return;
  try {
    runSql(base_, "DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  } catch (const std::exception&) {
    // The server is going down with the test run; the schema goes with it.
  }
}

void TestStore::sql(const std::string& statement) const {
  runSql(address_, statement);
}

std::vector<std::vector<std::string>> TestStore::query(const std::string& statement) const {
  return runSql(address_, statement);
}

RunningServer::RunningServer(const std::string& storeAddress, const Clock& clock, ServerConfig config,
                             StoreOptions storeOptions) {
  // Port 0 lets the system pick a free one, which bind() reports before the client is made.
  config.port = 0;
  config.bindAddress = "127.0.0.1";
  config.logRequests = false;
  store_ = openStore(storeAddress, storeOptions);
  server_ = std::make_unique<ReadingServer>(config, *store_, clock);
  port_ = server_->bind();
  thread_ = std::thread([this] { server_->run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_keep_alive(true);
  client_->set_tcp_nodelay(true);
}

RunningServer::~RunningServer() {
  client_.reset();
  server_->stop();
  // A std::thread destroyed while joinable ends the process, so run() must have returned by here.
  thread_.join();
}

namespace {

Answer toAnswer(const httplib::Result& result) {
  Answer a;
  // No HTTP reply at all leaves status 0, which no expected status matches.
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

Answer RunningServer::verify(const std::string& memberId, const std::string& udid,
                             const std::string& secret) {
  nlohmann::json body = {{"MemberId", memberId}, {"UDID", udid}};
  if (!secret.empty()) body["Secret"] = secret;
  return post("/api/VerifyAccount", body);
}

std::string RunningServer::newToken(const std::string& udid, const std::string& secret) {
  const Answer a = verify("0", udid, secret);
  // Failure gives an empty token, which callers can assert on.
  if (a.status != 200 || !a.body.contains("Token")) return {};
  return a.body["Token"].get<std::string>();
}

}  // namespace service::test
