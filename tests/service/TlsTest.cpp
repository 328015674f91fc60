// HTTPS: the service serves TLS with a certificate made here, and the app's own HTTP client
// reaches it with certificate checking on.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <optional>

#include "ServiceFixture.h"
#include "platform/desktop/CurlHttpClient.h"

namespace service::test {
namespace {

using nlohmann::json;

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer` (self-signed when null).
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (!issuer) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

class TlsTest : public ::testing::Test {
 protected:
  TlsTest() : clock_(utc(2026, 12, 22, 12, 0)) {}

  void SetUp() override {
    Key caKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Key serverKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Key otherKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    ASSERT_TRUE(caKey && serverKey && otherKey);
    const Cert ca = makeCertificate(caKey.get(), "SoravaHoro test CA", nullptr, nullptr, 1);
    const Cert server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
    const Cert other = makeCertificate(otherKey.get(), "Another CA", nullptr, nullptr, 3);
    writePem(dir_.file("ca.pem"), ca.get(), nullptr);
    writePem(dir_.file("other-ca.pem"), other.get(), nullptr);
    writePem(dir_.file("server.pem"), server.get(), nullptr);
    writePem(dir_.file("server.key"), nullptr, serverKey.get());
    if (store_.address().empty()) GTEST_SKIP() << "no PostgreSQL for the tests";

    ServerConfig config;
    config.threads = 2;
    config.certificateFile = dir_.file("server.pem");
    config.privateKeyFile = dir_.file("server.key");
    server_ = std::make_unique<RunningServer>(store_.address(), clock_, config);
  }

  // One POST through the app's client; nullopt if it was not delivered.
  std::optional<platform::HttpOutcome> post(const std::string& caFile, const std::string& path,
                                            const json& body) {
    platform::desktop::CurlHttpClient::Options options;
    options.caFile = caFile;
    options.connectTimeout = std::chrono::milliseconds(5000);
    options.stallTimeout = std::chrono::seconds(5);
    platform::desktop::CurlHttpClient client(options);
    platform::HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(server_->port()) + path;
    request.contentType = "application/json";
    request.body = body.dump();
    std::optional<platform::HttpOutcome> outcome;
    client.start(request, [&](const platform::HttpOutcome& o) { outcome = o; });
    while (!outcome) {
      client.waitForActivity(100);
      client.pump();
    }
    return outcome;
  }

  TempDir dir_;
  TestStore store_{dir_};
  ManualClock clock_;
  std::unique_ptr<RunningServer> server_;
};

TEST_F(TlsTest, TheAppsClientReachesTheServiceOverHttpsWithCertificateChecking) {
  const auto verify = post(dir_.file("ca.pem"), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "tls"}});
  ASSERT_TRUE(verify->delivered) << verify->error;
  EXPECT_EQ(verify->status, 200);
  const std::string token = json::parse(verify->body)["Token"];
  const auto stella = post(dir_.file("ca.pem"), "/api/CheckStella",
                           {{"token", token}, {"DOB1", "1990-1-5"}, {"DOB2", "2024-2-10"}});
  ASSERT_TRUE(stella->delivered) << stella->error;
  EXPECT_EQ(json::parse(stella->body)["stella2"], 5);
}

TEST_F(TlsTest, ACertificateFromAnUntrustedAuthorityIsRefusedByTheClient) {
  const auto refused =
      post(dir_.file("other-ca.pem"), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}});
  EXPECT_FALSE(refused->delivered);
  // Plain HTTP to the TLS port gets nothing, and the service goes on.
  EXPECT_EQ(server_->post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}}).status, 0);
  const auto after = post(dir_.file("ca.pem"), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}});
  EXPECT_TRUE(after->delivered) << after->error;
}

TEST_F(TlsTest, AMissingOrBrokenCertificateIsAClearStartUpError) {
  ServerConfig config;
  config.certificateFile = dir_.file("missing.pem");
  config.privateKeyFile = dir_.file("server.key");
  EXPECT_THROW(RunningServer(store_.address(), clock_, config), std::runtime_error);
  config.certificateFile = dir_.file("server.pem");
  config.privateKeyFile = dir_.file("ca.pem");  // not a key
  EXPECT_THROW(RunningServer(store_.address(), clock_, config), std::runtime_error);
}

}  // namespace
}  // namespace service::test
