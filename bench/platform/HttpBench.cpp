// What a request's connection costs, and what decoding a picture costs, on loopback.
//
// BM_Post: one POST round trip on a libcurl easy handle kept across iterations, its connection reused
// (what libcurl does by default) or new for every POST (what the app's client does, so that a POST is never
// sent twice), over HTTP and HTTPS (TLS 1.3, ECDSA P-256), the new connections with and
// without TLS sessions shared between them. BM_ClientPost: the same through the app's BeastHttpClient.
// BM_Decode: a banner-sized PNG and the night sky (1440 x 1280) through the app's decoder and through
// SDL_image, which the app used before.

#include "platform/PictureCodec.h"
#include "platform/desktop/BeastHttpClient.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1, its own authority.
bool makeCertificate(const fs::path& certFile, const fs::path& keyFile) {
  // The steps run in a fixed order: the fields and extensions first, then the signature over them,
  // then both files, closed before returning so that a server can read them by path.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  X509* cert = X509_new();
  if (!key || !cert) return false;
  // The version field counts from zero, so 2 means X.509 v3, the version that allows the
  // extensions added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago until a day from now, in seconds relative to the current time.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Copies the subject, so the subject's name must be filled in before this; an issuer equal to
  // the subject makes the certificate self-issued.
  X509_set_issuer_name(cert, X509_get_subject_name(cert));
  for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    // The certificate takes a copy of the extension, so ours is still to be freed; -1 appends it
    // after those already there.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // The signature covers all that was set above; a field changed after this would make it invalid.
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen(certFile.c_str(), "w");
  FILE* k = std::fopen(keyFile.c_str(), "w");
  const bool ok = c && k && PEM_write_X509(c, cert) == 1 &&
                  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// The two loopback servers, answering every POST with a small JSON body; made once.
struct Servers {
  fs::path dir = fs::temp_directory_path() / ("sh-http-bench-" + std::to_string(::getpid()));
  std::unique_ptr<httplib::Server> plain = std::make_unique<httplib::Server>();
  // Left empty at first because its constructor loads the certificate and key, which exist once
  // makeCertificate has run.
  std::unique_ptr<httplib::SSLServer> tls;
  int plainPort = 0, tlsPort = 0;
  std::thread plainThread, tlsThread;

  Servers() {
    fs::create_directories(dir);
    if (!makeCertificate(dir / "cert.pem", dir / "key.pem")) std::abort();
    tls = std::make_unique<httplib::SSLServer>((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
    for (httplib::Server* s : {plain.get(), static_cast<httplib::Server*>(tls.get())}) {
      // Without this, Nagle's algorithm could hold back small writes and add its delay to the
      // measured round trip.
      s->set_tcp_nodelay(true);
      s->Post("/api/VerifyAccount", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"Token":"0123456789abcdef","version":"110"})", "application/json");
      });
    }
    // Binding before the threads start lets the system pick free ports and has both numbers stored
    // before url() needs them.
    plainPort = plain->bind_to_any_port("127.0.0.1");
    tlsPort = tls->bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop(), so each server gets a thread; the loop below then
    // waits until both accept connections.
    plainThread = std::thread([this] { plain->listen_after_bind(); });
    tlsThread = std::thread([this] { tls->listen_after_bind(); });
    while (!plain->is_running() || !tls->is_running()) std::this_thread::yield();
  }
  // stop() makes the listening calls return, without which the joins would wait forever; the
  // directory goes last, once no server is running.
  ~Servers() {
    plain->stop();
    tls->stop();
    plainThread.join();
    tlsThread.join();
    fs::remove_all(dir);
  }
  std::string url(bool https) const {
    return (https ? "https://127.0.0.1:" + std::to_string(tlsPort)
                  : "http://127.0.0.1:" + std::to_string(plainPort)) +
           "/api/VerifyAccount";
  }
  std::string caFile() const { return (dir / "cert.pem").string(); }
};

// Built on the first call and kept until the process exits, so the benchmarks share one pair of
// servers and start-up stays out of their timed loops.
Servers& servers() {
  static Servers s;
  return s;
}

const std::string kBody = R"({"MemberId":"42","UDID":"0123456789abcdef0123456789abcdef"})";

// Claims the whole chunk as consumed; any other count would make libcurl end the transfer with a
// write error.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

enum Connection { Reused = 0, Fresh = 1, FreshSharedSessions = 2 };

// args: https (0/1), connection.
void BM_Post(benchmark::State& state) {
  const bool https = state.range(0) != 0;
  const auto connection = static_cast<Connection>(state.range(1));
  Servers& s = servers();
  CURLSH* share = curl_share_init();
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  CURL* e = curl_easy_init();
  const std::string url = s.url(https);
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // libcurl keeps this pointer and copies nothing, so the body must outlive the handle, as the
  // namespace-scope kBody does.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, kBody.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(e, CURLOPT_CAINFO, s.caFile().c_str());
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // as the app's client: the server compresses
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  // The first option keeps a POST from picking up a cached connection, the second closes its
  // connection afterwards instead of caching it.
  if (connection != Reused) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }
  // Each POST of the app has an easy handle of its own: without a share, no TLS session carries over.
  if (connection == FreshSharedSessions) curl_easy_setopt(e, CURLOPT_SHARE, share);
  // The handle lives across iterations and would otherwise resume its own earlier TLS session,
  // hiding the cost of a full handshake.
  if (connection == Fresh) curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  for (auto _ : state) {
    if (curl_easy_perform(e) != CURLE_OK) {
      state.SkipWithError("POST failed");
      break;
    }
  }
  // The easy handle goes first because it still refers to the header list and perhaps the share,
  // and a share in use cannot be cleaned up.
  curl_easy_cleanup(e);
  curl_slist_free_all(headers);
  curl_share_cleanup(share);
}
// Six cases; over plain HTTP there is no TLS session to share, so connection 2 does the same work
// there as connection 1.
BENCHMARK(BM_Post)
    ->ArgNames({"https", "connection"})
    ->ArgsProduct({{0, 1}, {Reused, Fresh, FreshSharedSessions}})
    ->Unit(benchmark::kMicrosecond);

void BM_ClientPost(benchmark::State& state) {
  const bool https = state.range(0) != 0;
  Servers& s = servers();
  platform::desktop::BeastHttpClient::Options options;
  options.caFile = s.caFile();
  platform::desktop::BeastHttpClient client(options);
  platform::HttpRequest request;
  request.url = s.url(https);
  request.contentType = "application/json";
  request.body = kBody;
  for (auto _ : state) {
    std::optional<platform::HttpOutcome> outcome;
    // The callback writes to this iteration's outcome by reference, so the loop below must not
    // leave the iteration before it has been called.
    client.start(request, [&](const platform::HttpOutcome& o) { outcome = o; });
    while (!outcome) {
      client.waitForActivity(100);
      client.pump();
    }
    if (!outcome->delivered) {
      state.SkipWithError(outcome->error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_ClientPost)->ArgNames({"https"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::string pngOf(int w, int h) {
  core::Bitmap b;
  b.width = w;
  b.height = h;
  b.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  // A repeatable pattern that varies alpha too: bytes 0 to 3 are 0, 247, 238 and 230 (for i = 1,
  // 7919 >> 5 is 247; for i = 2, 494 wraps to 238).
  for (std::size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = static_cast<std::uint8_t>((i * 7919) >> 5);
  const fs::path path = servers().dir / ("p" + std::to_string(w) + ".png");
  platform::savePng(b, path.string(), nullptr);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// args: width, height, decoder (0: the app's, 1: SDL_image).
void BM_Decode(benchmark::State& state) {
  const std::string png = pngOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const bool sdl = state.range(2) != 0;
  for (auto _ : state) {
    if (sdl) {
      // Reads png in place without copying, so the string must outlive the stream; the loader
      // leaves the stream open, hence the close after it.
      SDL_RWops* rw = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
      SDL_Surface* loaded = IMG_LoadPNG_RW(rw);
      SDL_RWclose(rw);
      // The conversion to four bytes per pixel in R, G, B, A order counts towards SDL_image's
      // time.
      SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
      benchmark::DoNotOptimize(rgba->pixels);
      SDL_FreeSurface(loaded);
      SDL_FreeSurface(rgba);
    } else {
      // A new bitmap per iteration keeps the allocation of the pixels in the measured time, as in
      // the SDL branch.
      core::Bitmap out;
      if (!platform::decodePicture(png, out, nullptr)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out.pixels.data());
    }
  }
  // The value is per iteration and the flag multiplies it by the iterations and divides by the
  // time: 1440 x 1280 is 1.8432 Mpixel, so 10 ms per decode would show 184.32.
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.range(0) * state.range(1)) / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Decode)
    ->ArgNames({"w", "h", "sdl"})
    ->ArgsProduct({{720}, {360}, {0, 1}})
    ->ArgsProduct({{1440}, {1280}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Runs before any benchmark can start the server threads, as libcurl's global set-up should come
  // before other threads exist.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
