// The browser app's files beside the API (--web): content types, compression, caching headers, byte
// ranges, and no path that leaves the folder, over raw sockets so that no client library tidies the
// paths first.

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "RawClient.h"
#include "ServiceFixture.h"

namespace service::test {
namespace {

namespace fs = std::filesystem;

// Starts the service on a web folder filled with known files and compares its raw HTTP answers
// with them. SetUp writes files_ to disk and restarts the server on that folder; get() then sends
// one request on a new connection and splits the answer into a Reply. files_ serves as both the
// source of the files and the expected bodies. This text is put where the service must not reach,
// in hidden files and outside the folder, so that finding it in an answer proves a leak. The last
// test needs no server and builds StaticFiles directly.
const std::string kSecret = "the secret outside the web folder";

// Repetition makes bodies that gzip certainly shrinks, which the compression test relies on.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

void write(const std::string& path, const std::string& bytes) {
  // An ofstream does not create folders, so names such as "sub/dir/deep.txt" need this first.
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream is closed at the end of the statement, so the bytes and the modification
  // time are in place when write() returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string gunzip(const std::string& bytes) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib accept only the gzip wrapper, not a bare
  // zlib stream.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  // The whole result has to fit into this 1 MiB, because inflate is called just once. Anything
  // longer, like a cut-off or damaged stream, does not reach Z_STREAM_END and gives the marker
  // text, which equals no file.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(broken gzip)";
}

struct Reply {
  std::string head;
  std::string body;
  int status = 0;
  // The leading line break makes a name match only at the start of a line; case counts. A missing
  // header gives "", which the tests use to check for absence.
  std::string header(const std::string& name) const {
    const auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 4 are the line break before the name and the ": " after it. For "\r\nVary:
    // Accept-Encoding" the value starts 4 + 4 = 8 characters after the match.
    const auto start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

class WebFilesTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the work
    // below would go on with no server.
    if (IsSkipped()) return;
    root_ = dir_.file("web");
    // The binary pieces are given explicit lengths (8 and 4) because they contain zero bytes, at
    // which a string made from a plain literal would end.
    files_ = {
        {"index.html", "<!doctype html><title>Sorava</title>" + repeated("<p>ดูดวง</p>", 50)},
        {"soravahoro.js", repeated("function draw(){return 1;}\n", 40)},
        {"soravahoro.wasm", std::string("\0asm\1\0\0\0", 8) + repeated(std::string("\0\1\2\3", 4), 200)},
        {"soravahoro.data", repeated("font and picture bytes ", 30)},
        {"manifest.webmanifest", R"({"name":"Sorava Horo","display":"fullscreen"})" + std::string(300, ' ')},
        {"icons/icon-192.png", "\x89PNG\r\n\x1a\n" + std::string(400, 'p')},
        {"clips/ml_1.mp4", repeated("mp4 bytes ", 100)},
        {"clips/ml_1.webm", repeated("webm bytes ", 100)},
        {"app.3f2a9c1b.js", repeated("hashed();\n", 60)},
        {"pre.js", repeated("precompressed();\n", 40)},
        {"sub/dir/deep.txt", "deep"},
        {".hidden", kSecret},
        {"sub/.git/config", kSecret},
    };
    for (const auto& [name, bytes] : files_) write(root_ + "/" + name, bytes);
    // Built beside the file by the build: served as they are for clients that take them.
    write(root_ + "/pre.js.br", "brotli bytes of pre.js");
    // Neither variant is real compressed data: the readable texts show which file was served. The
    // brotli one has 22 bytes, this one 48, so the brotli one is the smallest.
    write(root_ + "/pre.js.gz", "the gzip bytes of pre.js, longer than its brotli");
    // Stale: older than its file, so not served.
    write(root_ + "/soravahoro.js.br", "an old build's brotli");
    // The variant was written after its script and would count as fresh, so its time is set to an
    // hour before the script's.
    fs::last_write_time(root_ + "/soravahoro.js.br",
                        fs::last_write_time(root_ + "/soravahoro.js") - std::chrono::hours(1));
    write(dir_.file("secret.txt"), kSecret);
    write(dir_.file("outdir/secret.txt"), kSecret);
    // Two links lead out of the folder, one to a file and one to a directory, and must not be
    // followed. The third stays inside and is served.
    fs::create_symlink(dir_.file("secret.txt"), root_ + "/outside-link.txt");
    fs::create_directory_symlink(dir_.file("outdir"), root_ + "/outdir");
    fs::create_symlink(root_ + "/sub/dir/deep.txt", root_ + "/inside-link.txt");

    ServerConfig config = testConfig();
    config.webRoot = root_;
    // Comes after the folder is filled: StaticFiles refuses a root that does not exist.
    restart(config);
  }

  // Each line in headers must end with its own line break, as only the closing blank line is added
  // here.
  Reply get(const std::string& target, const std::string& headers = "", const char* method = "GET") {
    RawClient client(srv().port());
    client.send(std::string(method) + " " + target + " HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
    Reply r;
    // Answers to HEAD and 304 answers have no body, so waiting for one would hang or fail; only
    // the header is read. A 200 to an If-None-Match request therefore has no complete body in the
    // Reply.
    const std::string answer =
        std::string(method) == "HEAD" || headers.find("If-None-Match") != std::string::npos
            ? client.readHeader()
            : client.readAnswer();
    const auto end = answer.find("\r\n\r\n");
    // The 2 keeps the line break of the last header, which Reply::header() needs to find where
    // that value ends.
    r.head = answer.substr(0, end + 2);
    if (end != std::string::npos) r.body = answer.substr(end + 4);
    // In "HTTP/1.1 404 Not Found" the code is the three characters from position 9. With no answer
    // or a very short one, status stays 0.
    if (answer.size() > 12) r.status = std::stoi(answer.substr(9, 3));
    return r;
  }

  std::string root_;
  std::map<std::string, std::string> files_;
};

TEST_F(WebFilesTest, FilesComeWithTheirContentTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"soravahoro.js", "text/javascript; charset=utf-8"},
      {"soravahoro.wasm", "application/wasm"},
      {"soravahoro.data", "application/octet-stream"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"icons/icon-192.png", "image/png"},
      {"clips/ml_1.mp4", "video/mp4"},
      {"clips/ml_1.webm", "video/webm"},
      {"sub/dir/deep.txt", "text/plain; charset=utf-8"},
  };
  // No Accept-Encoding is sent, so each file must come unencoded and byte for byte.
  for (const auto& [name, type] : cases) {
    const Reply r = get(std::string("/") + name);
    EXPECT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.header("Content-Type"), type) << name;
    EXPECT_EQ(r.header("Content-Encoding"), "") << name;
    EXPECT_EQ(r.body, files_[name]) << name;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << name;
  }
  EXPECT_EQ(get("/").body, files_["index.html"]);
  EXPECT_EQ(get("/inside-link.txt").body, "deep");
  // HEAD: the length GET would send, no body (else it would come before the next answer).
  const Reply head = get("/soravahoro.wasm", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(files_["soravahoro.wasm"].size()));
  // The API and the banner routes are as they were.
  EXPECT_EQ(get("/promo").status, 200);
  // 405 and not 404: the path still belongs to the API, which does not take GET there.
  EXPECT_EQ(get("/api/VerifyAccount").status, 405);
  EXPECT_EQ(get("/nothing-here.js").status, 404);
  // The body travels in the headers argument, behind a blank line of its own.
  EXPECT_EQ(get("/index.html", "Content-Length: 2\r\n\r\n{}", "POST").status, 405);
}

TEST_F(WebFilesTest, CompressedWhenTheClientTakesIt) {
  for (const char* name :
       {"index.html", "soravahoro.js", "soravahoro.wasm", "soravahoro.data", "manifest.webmanifest"}) {
    const Reply r = get(std::string("/") + name, "Accept-Encoding: gzip, deflate\r\n");
    EXPECT_EQ(r.header("Content-Encoding"), "gzip") << name;
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding") << name;
    // Smaller than the file and, once unpacked, equal to it: together these show real compression,
    // not just a header.
    EXPECT_LT(r.body.size(), files_[name].size()) << name;
    EXPECT_EQ(gunzip(r.body), files_[name]) << name;
  }
  // Pictures and video are compressed already.
  for (const char* name : {"icons/icon-192.png", "clips/ml_1.mp4"})
    EXPECT_EQ(get(std::string("/") + name, "Accept-Encoding: gzip, br\r\n").header("Content-Encoding"), "")
        << name;
  // Precompressed beside the file: the smallest the client takes.
  EXPECT_EQ(get("/pre.js", "Accept-Encoding: gzip, br\r\n").body, "brotli bytes of pre.js");
  EXPECT_EQ(get("/pre.js", "Accept-Encoding: gzip\r\n").body,
            "the gzip bytes of pre.js, longer than its brotli");
  // q=0 forbids an encoding, so the smaller brotli variant is out and gzip is used despite its
  // lower weight.
  EXPECT_EQ(get("/pre.js", "Accept-Encoding: br;q=0, gzip;q=0.5\r\n").body,
            "the gzip bytes of pre.js, longer than its brotli");
  // The star stands for any encoding, which leaves both variants open, and the smaller wins.
  EXPECT_EQ(get("/pre.js", "Accept-Encoding: *;q=0.1\r\n").header("Content-Encoding"), "br");
  EXPECT_EQ(get("/pre.js", "Accept-Encoding: identity\r\n").body, files_["pre.js"]);
  EXPECT_EQ(get("/pre.js", "Accept-Encoding: gzip;q=0, br;q=0.000\r\n").body, files_["pre.js"]);
  // A stale precompressed file is not served; the variants are no files of their own.
  EXPECT_EQ(get("/soravahoro.js", "Accept-Encoding: br\r\n").body, files_["soravahoro.js"]);
  // The file is there on disk but can be had only through its original's name and Accept-Encoding.
  EXPECT_EQ(get("/pre.js.br").status, 404);
}

TEST_F(WebFilesTest, CachingHeadersAndRevalidation) {
  // no-cache lets a browser keep the file but makes it ask each time, which costs only a 304 while
  // the ETag still matches.
  EXPECT_EQ(get("/index.html").header("Cache-Control"), "no-cache");
  EXPECT_EQ(get("/").header("Cache-Control"), "no-cache");
  EXPECT_EQ(get("/soravahoro.js").header("Cache-Control"), "no-cache");
  // A hash in the name, or a version in the query as below, means that new content gets a new
  // address, so the answer may be kept for a year (365 days of 86400 seconds).
  EXPECT_EQ(get("/app.3f2a9c1b.js").header("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(get("/soravahoro.js?v=110").header("Cache-Control"), "public, max-age=31536000, immutable");

  const Reply plain = get("/soravahoro.wasm");
  const Reply packed = get("/soravahoro.wasm", "Accept-Encoding: gzip\r\n");
  const std::string tag = plain.header("ETag");
  // The length includes the two quotes that belong to an ETag, so 20 characters lie between them.
  ASSERT_EQ(tag.size(), 22u) << tag;
  EXPECT_NE(packed.header("ETag"), tag);  // each representation its own
  // The exact tag, its weak form, a list containing it, and the star must all match, as
  // If-None-Match compares weakly. All four are std::string because a braced list in a for loop
  // needs one common type.
  for (const std::string& match : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
    const Reply again = get("/soravahoro.wasm", "If-None-Match: " + match + "\r\n");
    EXPECT_EQ(again.status, 304) << match;
    EXPECT_EQ(again.header("ETag"), tag) << match;
    EXPECT_EQ(again.header("Content-Length"), "") << match;
  }
  EXPECT_EQ(
      get("/soravahoro.wasm", "Accept-Encoding: gzip\r\nIf-None-Match: " + packed.header("ETag") + "\r\n")
          .status,
      304);
  EXPECT_EQ(get("/soravahoro.wasm", "If-None-Match: \"other\"\r\n").status, 200);
}

TEST_F(WebFilesTest, SingleByteRanges) {
  // 100 times 10 bytes, so the size is 1000 and the last valid position is 999.
  const std::string& clip = files_["clips/ml_1.mp4"];
  const std::string size = std::to_string(clip.size());
  struct Case {
    std::string range;
    int status;
    std::string contentRange;
    std::string body;
  };
  // Worked with 1000 bytes: "-4" is the last four, 996-999; "990-5000" is cut to 990-999; "1000-"
  // starts just past the end and gives 416. A range that is malformed, in another unit or one of
  // several is ignored, and the whole file comes with 200.
  const Case cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/" + size, clip.substr(0, 10)},
      {"bytes=10-", 206, "bytes 10-" + std::to_string(clip.size() - 1) + "/" + size, clip.substr(10)},
      {"bytes=-4", 206,
       "bytes " + std::to_string(clip.size() - 4) + "-" + std::to_string(clip.size() - 1) + "/" + size,
       clip.substr(clip.size() - 4)},
      {"bytes=990-5000", 206, "bytes 990-999/" + size, clip.substr(990)},
      {"bytes=0-", 206, "bytes 0-999/" + size, clip},
      {"bytes=" + size + "-", 416, "bytes */" + size, ""},
      {"bytes=0-1,5-6", 200, "", clip},  // several: the whole file
      {"items=0-1", 200, "", clip},
      {"bytes=5-2", 200, "", clip},
  };
  for (const auto& c : cases) {
    // gzip is offered as well, to show that ranges still count the bytes of the file itself.
    const Reply r = get("/clips/ml_1.mp4", "Range: " + c.range + "\r\nAccept-Encoding: gzip\r\n");
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.range;
    if (c.status != 416) {
      EXPECT_EQ(r.body, c.body) << c.range;
    }
  }
  const std::string tag = get("/clips/ml_1.mp4").header("ETag");
  // With If-Range the part is sent only while the tag still matches; otherwise the whole file
  // comes, so a client can't join pieces of two versions.
  EXPECT_EQ(get("/clips/ml_1.mp4", "Range: bytes=0-1\r\nIf-Range: " + tag + "\r\n").status, 206);
  EXPECT_EQ(get("/clips/ml_1.mp4", "Range: bytes=0-1\r\nIf-Range: \"older\"\r\n").status, 200);
  EXPECT_EQ(get("/clips/ml_1.mp4").header("Accept-Ranges"), "bytes");
}

TEST_F(WebFilesTest, NoPathLeavesTheFolder) {
  // Dot segments, slashes and backslashes, plain, encoded or doubly encoded, zero bytes, empty
  // segments, links, hidden names, broken escapes and targets that don't start with a slash. Some
  // would lead to a harmless file, such as "/./index.html": these too must be refused, not tidied
  // up.
  const std::vector<std::string> hostile = {
      "/../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/.%2e/secret.txt",
      "/%2e%2e%2fsecret.txt",
      "/sub/..%2f..%2fsecret.txt",
      "/sub/%2e%2e/%2e%2e/secret.txt",
      "/..\\secret.txt",
      "/%5c..%5csecret.txt",
      "/sub\\..\\..\\secret.txt",
      "/index.html%00.png",
      "/secret.txt%00",
      "//secret.txt",
      "/sub//dir/deep.txt",
      "/./index.html",
      "/sub/./dir/deep.txt",
      "/outside-link.txt",
      "/outdir/secret.txt",
      "/.hidden",
      "/sub/.git/config",
      "/%2ehidden",
      "/%",
      "/%2",
      "/%zz",
      "/" + std::string("..%252f..%252fsecret.txt"),
      "http://x/../secret.txt",
      "../secret.txt",
      "*",
  };
  // The real location with links resolved, tried as it is, with a second slash in front, and with
  // its first slash encoded.
  const std::string absolute = fs::canonical(dir_.file("secret.txt")).string();
  std::vector<std::string> targets = hostile;
  targets.push_back(absolute);
  targets.push_back("/" + absolute);
  targets.push_back("/%2f" + absolute.substr(1));
  for (const auto& target : targets) {
    // A new connection for each target, so no answer depends on the request before it.
    RawClient client(srv().port());
    client.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string answer = client.readAnswer();
    // rfind with position 0 only tests whether the answer starts with the text.
    EXPECT_TRUE(answer.rfind("HTTP/1.1 400", 0) == 0 || answer.rfind("HTTP/1.1 404", 0) == 0)
        << target << ": " << answer.substr(0, 40);
    EXPECT_EQ(answer.find(kSecret), std::string::npos) << target;
  }
  EXPECT_EQ(get("/sub/dir/deep.txt").body, "deep");  // the same files by their plain names
}

TEST(WebFiles, AFolderThatIsNoneIsAClearStartUpError) {
  TempDir dir;
  write(dir.file("file"), "x");
  // One path that doesn't exist and one that is an ordinary file.
  for (const std::string& root : {dir.file("missing"), dir.file("file")}) {
    try {
      StaticFiles files(root);
      ADD_FAILURE() << root;
    } catch (const std::runtime_error& e) {
      // Catching by hand allows a look at the message, which must name the option to correct.
      // Another type of exception would not be caught here and would fail the test.
      EXPECT_NE(std::string(e.what()).find("--web"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace service::test
