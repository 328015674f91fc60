// HTTPS: the service serves TLS with a certificate made here, and the app's own HTTP client
// reaches it with certificate checking on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "ServiceFixture.h"
#include "platform/desktop/BeastHttpClient.h"

namespace service::test {
namespace {

using nlohmann::json;

// Makes a small certificate authority with OpenSSL, runs the service on certificates it signed,
// and checks HTTPS from two sides. SetUp writes the certificates and keys as PEM files into a
// temporary folder before a server is built, because the server's config carries only their paths.
// The app's client then sends whole requests, trusting whichever CA file the test names, while
// handshake() drives OpenSSL directly to see which version and suite the service agrees to. Each
// server is given the same store and clock.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// The value is in OpenSSL's configuration syntax. A failed ASSERT returns only from this helper,
// so makeCertificate() would carry on without the extension, with the test already marked as
// failed.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The context tells the extension code which certificates to read: "hash" is computed from the
  // subject's public key, "keyid" is taken from the issuer.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  // Position -1 appends. X509_add_ext stores a copy, so the original is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer` (self-signed when null).
Cert makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  Cert cert(X509_new());
  // The version field counts from zero: 2 means X.509 v3, the version that has extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Both dates count in seconds from the system clock, not from the fixture's ManualClock: valid
  // since an hour ago, so that a small clock difference does no harm, and for one day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  // The key has to be in place before the extensions, since the subject key identifier is a hash
  // of it.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                             -1, 0);
  // Self-signed means that the certificate is its own issuer, so the subject name must be filled
  // in before it is copied to the issuer field below.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (!issuer) {
    // CA:TRUE and keyCertSign are what allow a verifier to accept this certificate as the issuer
    // of others.
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    // post() connects to an IP address, which is matched against an IP entry here; a DNS entry or
    // the common name does not stand in for it.
    addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers everything set above; a later change would
  // make it invalid. An issuer must be passed together with its key: without the key, the
  // certificate would name the issuer but be signed by its own key.
  X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

// Writes whichever of the two is not null. The key goes out unencrypted (no cipher, no
// passphrase), so it can be loaded without a prompt.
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
    // The CA comes before the server certificate, which takes its issuer name and key identifier
    // from it. The serial numbers differ, as those from one issuer must.
    const Cert ca = makeCertificate(caKey.get(), "SoravaHoro test CA", nullptr, nullptr, 1);
    const Cert server = makeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2);
    const Cert other = makeCertificate(otherKey.get(), "Another CA", nullptr, nullptr, 3);
    writePem(dir_.file("ca.pem"), ca.get(), nullptr);
    // A proper CA, but one that signed nothing the service presents, so trusting only this file
    // must make the client refuse.
    writePem(dir_.file("other-ca.pem"), other.get(), nullptr);
    writePem(dir_.file("server.pem"), server.get(), nullptr);
    writePem(dir_.file("server.key"), nullptr, serverKey.get());
    // An RSA certificate too: with it a client could ask for plain RSA key exchange.
    Key rsaKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
    ASSERT_TRUE(rsaKey);
    const Cert rsa = makeCertificate(rsaKey.get(), "127.0.0.1", ca.get(), caKey.get(), 4);
    writePem(dir_.file("rsa.pem"), rsa.get(), nullptr);
    writePem(dir_.file("rsa.key"), nullptr, rsaKey.get());
    // After a skip here the test body does not run, so the tests can use server_ without a null
    // check.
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
    // A new client for each call, so the CA file trusted in one call has no bearing on the next.
    platform::desktop::BeastHttpClient::Options options;
    options.caFile = caFile;
    options.connectTimeout = std::chrono::milliseconds(5000);
    options.stallTimeout = std::chrono::seconds(5);
    platform::desktop::BeastHttpClient client(options);
    platform::HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(server_->port()) + path;
    request.contentType = "application/json";
    request.body = body.dump();
    // The callback writes to this local by reference, so the function must not return before the
    // callback has run.
    std::optional<platform::HttpOutcome> outcome;
    client.start(request, [&](const platform::HttpOutcome& o) { outcome = o; });
    // Ends only when the client reports an outcome, failure included, and has no limit of its own
    // beyond the client's timeouts. The returned optional therefore holds a value, and a failed
    // delivery shows in its delivered flag, which is what the tests read.
    while (!outcome) {
      client.waitForActivity(100);
      client.pump();
    }
    return outcome;
  }

  // The order of these members matters: store_ is built from dir_, and server_ comes last so that
  // it is destroyed first, while the clock, store and files it was given still exist.
  TempDir dir_;
  TestStore store_{dir_};
  ManualClock clock_;
  std::unique_ptr<RunningServer> server_;
};

TEST_F(TlsTest, TheAppsClientReachesTheServiceOverHttpsWithCertificateChecking) {
  const auto verify = post(dir_.file("ca.pem"), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "tls"}});
  // Fatal, because the next step parses the body, and the token in it is needed for the second
  // request.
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
  // The same request with the right CA: it shows that the CA alone caused the refusal, and that
  // neither the broken handshake nor the plain HTTP bytes stopped the service.
  const auto after = post(dir_.file("ca.pem"), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}});
  EXPECT_TRUE(after->delivered) << after->error;
}

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};

// A handshake with exactly these versions and suites (weak ones allowed on the client's side); the
// suite agreed on, or "" if the service refused.
std::string handshake(int port, int minVersion, int maxVersion, const char* ciphers,
                      const char* tls13Suites = "TLS_AES_128_GCM_SHA256") {
  // Trouble on this side returns a text of its own, "client refused ..." or "no connection", so it
  // can't pass for the "" that means the service refused.
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  SSL_CTX_set_min_proto_version(ctx.get(), minVersion);
  SSL_CTX_set_max_proto_version(ctx.get(), maxVersion);
  // At its usual level OpenSSL may itself withhold old versions and weak suites; then a refusal
  // would be the client's and would say nothing about the service.
  SSL_CTX_set_security_level(ctx.get(), 0);
  if (SSL_CTX_set_cipher_list(ctx.get(), ciphers) != 1) return "client refused " + std::string(ciphers);
  // TLS 1.3 suites are a separate list that the cipher list above does not touch.
  SSL_CTX_set_ciphersuites(ctx.get(), tls13Suites);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Keeps SSL_connect from blocking for ever on a silent server; running into this limit also ends
  // as "".
  timeval tv{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "no connection";
  }
  // SSL_set_fd leaves the socket to the caller, hence the explicit close below.
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
  SSL_set_fd(ssl.get(), fd);
  std::string agreed;
  if (SSL_connect(ssl.get()) == 1) agreed = SSL_get_cipher_name(ssl.get());
  ::close(fd);
  return agreed;
}

TEST_F(TlsTest, OnlyForwardSecretAeadSuitesFromTls12OnAndTheServersOrderWins) {
  ServerConfig config;
  config.threads = 2;
  config.certificateFile = dir_.file("rsa.pem");
  config.privateKeyFile = dir_.file("rsa.key");
  // A second server, because suites with RSA in their name need an RSA certificate and the
  // fixture's server has an elliptic curve one.
  RunningServer rsa(store_.address(), clock_, config);
  const int p = rsa.port();
  struct Case {
    int minVersion, maxVersion;
    const char* ciphers;
    const char* agreed;  // "" refused
  };
  const Case cases[] = {
      {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-GCM-SHA256", ""},        // RSA key exchange
      {TLS1_2_VERSION, TLS1_2_VERSION, "AES256-GCM-SHA384", ""},        // RSA key exchange
      {TLS1_2_VERSION, TLS1_2_VERSION, "AES128-SHA", ""},               // RSA, CBC with SHA-1
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", ""},     // CBC with SHA-1
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES256-SHA384", ""},  // CBC
      {TLS1_2_VERSION, TLS1_2_VERSION, "DHE-RSA-AES128-SHA256", ""},    // CBC
      {TLS1_VERSION, TLS1_1_VERSION, "ALL", ""},                        // before TLS 1.2
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-GCM-SHA256"},
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES256-GCM-SHA384", "ECDHE-RSA-AES256-GCM-SHA384"},
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
      {TLS1_2_VERSION, TLS1_2_VERSION, "DHE-RSA-AES128-GCM-SHA256", "DHE-RSA-AES128-GCM-SHA256"},
      // The server's order: AES-128-GCM before AES-256-GCM whatever the client lists first ...
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256:AES128-SHA",
       "ECDHE-RSA-AES128-GCM-SHA256"},
      // ... but a client that wants ChaCha20 most (no AES instructions) gets it.
      {TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES128-GCM-SHA256",
       "ECDHE-RSA-CHACHA20-POLY1305"},
      {TLS1_3_VERSION, TLS1_3_VERSION, "ALL", "TLS_AES_128_GCM_SHA256"},
  };
  // The macro compares a std::string with a C string, so this is by content, not by pointer.
  for (const auto& c : cases)
    EXPECT_EQ(handshake(p, c.minVersion, c.maxVersion, c.ciphers), c.agreed) << c.ciphers;
  // The client lists AES-256 first and still gets AES-128, so the server's order holds for TLS 1.3
  // too.
  EXPECT_EQ(
      handshake(p, TLS1_3_VERSION, TLS1_3_VERSION, "ALL", "TLS_AES_256_GCM_SHA384:TLS_AES_128_GCM_SHA256"),
      "TLS_AES_128_GCM_SHA256");
  // The ECDSA certificate: the same rules.
  EXPECT_EQ(handshake(server_->port(), TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-SHA"), "");
  // Success here shows that the refusal just before was about the suite, not about the certificate
  // or the connection.
  EXPECT_EQ(handshake(server_->port(), TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-AES128-GCM-SHA256"),
            "ECDHE-ECDSA-AES128-GCM-SHA256");
}

TEST_F(TlsTest, AMissingOrBrokenCertificateIsAClearStartUpError) {
  ServerConfig config;
  config.certificateFile = dir_.file("missing.pem");
  config.privateKeyFile = dir_.file("server.key");
  EXPECT_THROW(RunningServer(store_.address(), clock_, config), std::runtime_error);
  config.certificateFile = dir_.file("server.pem");
  // ca.pem is well-formed PEM but holds only a certificate, so the file opens and the search for a
  // private key in it must fail.
  config.privateKeyFile = dir_.file("ca.pem");  // not a key
  EXPECT_THROW(RunningServer(store_.address(), clock_, config), std::runtime_error);
}

}  // namespace
}  // namespace service::test
