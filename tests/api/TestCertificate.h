#pragma once
// A certificate authority and a server certificate for 127.0.0.1 made for one test, as PEM files in a
// folder: for a TestServer that speaks HTTPS and an HTTP client that trusts only that authority.

#include <filesystem>
#include <string>

namespace apitest {

class TestCertificate {
 public:
  // Writes ca.pem, server.pem and server.key into folder; ok() is false when that failed.
  explicit TestCertificate(const std::filesystem::path& folder);

  bool ok() const { return ok_; }
  std::string caFile() const { return (folder_ / "ca.pem").string(); }
  std::string certificateFile() const { return (folder_ / "server.pem").string(); }
  std::string keyFile() const { return (folder_ / "server.key").string(); }

 private:
  std::filesystem::path folder_;
  bool ok_ = false;
};

}  // namespace apitest
