/*
 * Reads a web folder into memory once, in the constructor, and afterwards answers GET and HEAD
 * from that table without touching the disk. Loading decides what does not depend on the request:
 * content type, hash tag, cacheability and the compressed forms. Per request, serve() turns the
 * path into a table key, picks an encoding from the client's headers, then settles 304, 416, 206
 * or the whole body. Changes in the folder show only once a new StaticFiles is built. Bodies are
 * views into the loaded strings, so each such response also holds a share of its file.
 */
#include "http/StaticFiles.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/Sha256.h"
#include "http/JsonInput.h"
#include "http/JsonWriter.h"

namespace service {

namespace fs = std::filesystem;

// One loaded file with its ready-made encodings. The constructor fills it in and then shares it as
// const, so requests can read it side by side without a lock.
struct StaticFiles::File {
  std::string identity;
  std::string gzip;  // empty: none worth having
  // Comes only from a .br file beside the original; nothing here compresses to brotli. Empty:
  // none.
  std::string brotli;
  std::string contentType;
  std::string tag;  // the identity's ETag, quoted; the encodings add -gz and -br inside the quotes
  // The name carries a content hash, so new content would come under a new name and caches may
  // keep this one without asking again.
  bool immutable = false;
};

namespace {

// Both limits count what the folder walk finds, .gz and .br variants included, and are checked
// before any file is read, so a wrongly chosen folder fails at startup instead of filling memory.
constexpr std::size_t kMaxFiles = 10000;
constexpr std::uintmax_t kMaxBytes = 512ull << 20;
constexpr const char* kJsonType = "application/json; charset=utf-8";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Lower-cased and without the dot: "a/Logo.PNG" gives "png". A dot before the last slash belongs
// to a folder, so "v1.2/readme" has no extension.
std::string extensionOf(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return lower(name.substr(dot + 1));
}

// Worth compressing: text and code; pictures, video and fonts in woff2 are compressed already.
bool compressible(const std::string& extension) {
  static const char* const kTypes[] = {"html", "htm",  "js",   "mjs", "css", "json", "webmanifest", "svg",
                                       "txt",  "wasm", "data", "xml", "map", "ttf",  "otf",         "ico"};
  // The lambda compares std::string with const char*, thus by content, not by pointer.
  return std::find_if(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return extension == t; }) !=
         std::end(kTypes);
}

// A name with a content hash in it (app.3f2a9c1b.js, chunk-5d41402abc4b.wasm): a segment of at least
// eight hex digits with a digit among them.
bool hashedName(const std::string& name) {
  std::string_view base(name);
  if (const auto slash = base.rfind('/'); slash != std::string_view::npos) base.remove_prefix(slash + 1);
  std::size_t run = 0;
  bool digit = false;
  for (std::size_t i = 0; i <= base.size(); ++i) {
    // One step past the end a '.' is made up, so a hash that ends the name, with no extension
    // after it, is still closed and tested.
    const char c = i < base.size() ? base[i] : '.';
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      ++run;
      digit |= std::isdigit(static_cast<unsigned char>(c)) != 0;
      continue;
    }
    // A run counts only when a separator ends it. In "app.3f2a9c1b.js" the run reaches 8 with
    // digits in it and the next '.' accepts it; "deadbeef.js" has 8 hex letters but no digit, so
    // an ordinary word of such letters is not taken for a hash.
    if ((c == '.' || c == '-' || c == '_') && run >= 8 && digit) return true;
    run = 0;
    digit = false;
  }
  return false;
}

// Throws rather than returning a partial or empty string, so a file that cannot be read stops the
// loading.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

// Compresses in one call at the highest level. An empty result means failure, which the
// constructor treats as "no gzip form".
std::string gzipOf(const std::string& bytes) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of its
  // own, as Content-Encoding: gzip requires.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the worst-case size for these settings, so the single Z_FINISH call has
  // room to complete. It needs the initialised stream, hence the order.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Cut to the bytes really written; total_out must be read before the stream is torn down.
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

// A precompressed variant beside the file, if there is one at least as new as the file.
std::string variantBeside(const fs::path& file, const char* suffix) {
  std::error_code ec;
  fs::path variant = file;
  variant += suffix;
  // symlink_status does not follow links, so a variant that is itself a symbolic link is ignored.
  if (!fs::is_regular_file(fs::symlink_status(variant, ec))) return {};
  if (fs::last_write_time(variant, ec) < fs::last_write_time(file, ec) || ec) {
    std::fprintf(stderr, "web: %s is older than its file; not served\n", variant.string().c_str());
    return {};
  }
  return readWhole(variant);
}

// `root` must already be canonical, since only `path` is resolved here. Comparing component by
// component keeps /srv/web2 from passing as inside /srv/web, which a plain string prefix test
// would allow. A path that cannot be resolved, such as a dangling link, counts as outside.
bool insideRoot(const fs::path& path, const fs::path& root) {
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return false;
  auto r = root.begin();
  auto p = real.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == real.end() || *p != *r) return false;
  }
  return true;
}

// Percent-decodes a request path into a file name relative to the folder; nullopt for a path that
// could be no file's: bad escapes, NUL, backslashes, encoded slashes, empty, "." or ".." segments,
// hidden names.
std::optional<std::string> fileNameOf(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string out;
  std::string segment;
  // Checks the segment after decoding, so "%2e%2e" is refused just like "..". Appends it to `out`
  // when it passes.
  const auto endSegment = [&]() {
    if (segment == "." || segment == ".." || (!segment.empty() && segment.front() == '.')) return false;
    out += segment;
    segment.clear();
    return true;
  };
  for (std::size_t i = 1; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/') {
      if (segment.empty() || !endSegment()) return std::nullopt;
      out.push_back('/');
      continue;
    }
    if (c == '%') {
      unsigned value = 0;
      // Two characters must follow the '%': in "/%41" i is 1 and the size 4, so it passes; "/%4"
      // is refused.
      if (i + 2 >= path.size()) return std::nullopt;
      const auto [end, ec] = std::from_chars(path.data() + i + 1, path.data() + i + 3, value, 16);
      if (ec != std::errc() || end != path.data() + i + 3) return std::nullopt;
      c = static_cast<char>(value);
      i += 2;
      // A decoded slash would otherwise enter a segment unseen by the split above.
      if (c == '/') return std::nullopt;
    }
    if (c == '\0' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    segment.push_back(c);
  }
  if (!segment.empty() && !endSegment()) return std::nullopt;
  // A folder stands for its index page: "/" becomes "index.html" and "/docs/" becomes
  // "docs/index.html". "/docs" stays "docs" and is looked up as a file.
  if (out.empty() || out.back() == '/') out += "index.html";
  return out;
}

// The codings a client accepts with a weight above zero (Accept-Encoding: br;q=1, gzip;q=0.5, *;q=0).
struct Accepted {
  bool gzip = false;
  bool brotli = false;
};

Accepted acceptedOf(std::string_view header) {
  // Three states each: named and wanted, named and refused, not named. Only a coding that is not
  // named falls back to "*", wherever in the header that stands: "gzip;q=0, *" refuses gzip and
  // accepts brotli.
  std::optional<bool> gzip, brotli, any;
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    const auto semi = item.find(';');
    std::string coding = lower(item.substr(0, semi));
    coding.erase(0, coding.find_first_not_of(" \t"));
    coding.erase(coding.find_last_not_of(" \t") + 1);
    bool wanted = true;
    if (semi != std::string_view::npos) {
      std::string params = lower(item.substr(semi + 1));
      params.erase(std::remove_if(params.begin(), params.end(), [](char c) { return c == ' ' || c == '\t'; }),
                   params.end());
      if (params.rfind("q=", 0) == 0) {
        // q=0, q=0.0, q=0.000 refuse; anything else accepts.
        const std::string q = params.substr(2);
        // A weight made up only of zeros and dots is zero. Weights are not ranked against each
        // other; serve() chooses by size.
        wanted = q.find_first_not_of("0.") != std::string::npos;
      }
    }
    if (coding == "gzip" || coding == "x-gzip") gzip = wanted;
    if (coding == "br") brotli = wanted;
    if (coding == "*") any = wanted;
  }
  return {gzip.value_or(any.value_or(false)), brotli.value_or(any.value_or(false))};
}

// True if If-None-Match lists `tag` (weakly compared) or is "*".
bool matchesAny(std::string_view header, std::string_view tag) {
  while (!header.empty()) {
    // Splitting at commas is enough because the tags made here are hex digits with an optional
    // suffix and contain none.
    const auto comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item == "*") return true;
    // A weak mark is dropped before comparing, so a tag that a cache has weakened still matches.
    if (item.rfind("W/", 0) == 0) item.remove_prefix(2);
    if (item == tag) return true;
  }
  return false;
}

// One byte range "bytes=first-last", "bytes=first-" or "bytes=-suffix" within `size`. nullopt: no
// usable range (several, or not bytes: the whole file goes); {size, 0}: unsatisfiable.
std::optional<std::pair<std::size_t, std::size_t>> rangeOf(std::string_view header, std::size_t size) {
  // The result is {first, length}. For a size of 1000, "bytes=900-2000" gives {900, 100},
  // "bytes=-200" gives {800, 200} and "bytes=1000-" gives {1000, 0}.
  if (header.rfind("bytes=", 0) != 0) return std::nullopt;
  header.remove_prefix(6);
  if (header.find(',') != std::string_view::npos) return std::nullopt;
  const auto dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // The whole text must be a number: empty text, trailing characters and overflow all fail.
  const auto number = [](std::string_view text, std::size_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
  };
  std::size_t first = 0, last = 0;
  const std::string_view a = header.substr(0, dash), b = header.substr(dash + 1);
  if (a.empty()) {
    if (!number(b, last)) return std::nullopt;
    if (last == 0 || size == 0) return std::make_pair(size, std::size_t{0});
    // A suffix longer than the file means the whole file: "bytes=-5000" of 1000 bytes starts at 0.
    first = size - std::min(last, size);
    return std::make_pair(first, size - first);
  }
  if (!number(a, first)) return std::nullopt;
  if (b.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else if (!number(b, last) || last < first) {
    return std::nullopt;
  }
  // Tested before the clamp below, which relies on size being at least 1; an empty file always
  // ends here.
  if (first >= size) return std::make_pair(size, std::size_t{0});
  last = std::min(last, size - 1);
  return std::make_pair(first, last - first + 1);
}

// Fills in a JSON error but leaves headers already added in place, so callers can set Allow or
// Content-Range first.
void refuse(HttpResponse& res, int status, const char* error, const char* detail) {
  res.status = status;
  res.contentType = kJsonType;
  res.body = toJsonText(errorBody(error, detail));
}

}  // namespace

std::string contentTypeOf(const std::string& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
      {"data", "application/octet-stream"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/x-icon"},
      {"mp4", "video/mp4"},
      {"webm", "video/webm"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
  };
  const std::string extension = extensionOf(name);
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return type;
  }
  // Responses go out with nosniff, so browsers won't guess a better type; a new kind of file needs
  // its entry in the table above.
  return "application/octet-stream";
}

// Walks the folder first and reads afterwards, so the limits apply before any content is loaded.
// Throws std::runtime_error when the folder is unusable or too large, or a file cannot be read.
StaticFiles::StaticFiles(const std::string& root) {
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec || !fs::is_directory(base, ec)) throw std::runtime_error("--web " + root + " is no folder");
  std::uintmax_t total = 0;
  std::size_t leftOut = 0;
  std::vector<fs::path> names;
  fs::recursive_directory_iterator it(base, fs::directory_options::none, ec);
  if (ec) throw std::runtime_error("cannot read --web " + root + ": " + ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) throw std::runtime_error("cannot read --web " + root + ": " + ec.message());
    const fs::path& path = it->path();
    if (path.filename().string().front() == '.') {  // hidden: .git and the like
      // Skipping the entry alone would still descend into it; this keeps the contents of a hidden
      // folder out too.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const auto status = it->symlink_status(ec);
    if (fs::is_symlink(status)) {
      // Followed only to a file inside the folder; never into another folder.
      if (!fs::is_regular_file(fs::status(path, ec)) || !insideRoot(path, base)) {
        ++leftOut;
        continue;
      }
    } else if (!fs::is_regular_file(status)) {
      continue;
    }
    names.push_back(path);
    if (names.size() > kMaxFiles)
      throw std::runtime_error("--web " + root + " holds more than 10,000 files; is it the right folder?");
    total += fs::file_size(path, ec);
    if (total > kMaxBytes)
      throw std::runtime_error("--web " + root + " holds more than 512 MiB; is it the right folder?");
  }

  // Needs the complete list: the walk may meet app.js.gz before app.js. With app.js present the
  // .gz is only its encoding; an archive.tar.gz without archive.tar is served as a file of its
  // own.
  std::set<std::string> all;
  for (const fs::path& path : names) all.insert(path.string());
  // NAME.gz and NAME.br are NAME's encodings, not files of their own, when NAME is here.
  const auto isEncodingOfAnother = [&all](const std::string& path) {
    for (const std::string suffix : {".gz", ".br"}) {
      if (path.size() > suffix.size() &&
          path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          all.count(path.substr(0, path.size() - suffix.size())) > 0) {
        return true;
      }
    }
    return false;
  };
  for (const fs::path& path : names) {
    if (isEncodingOfAnother(path.string())) continue;
    // Relative, with forward slashes: the same form fileNameOf() produces, so the two can be
    // compared as keys.
    const std::string name = path.lexically_relative(base).generic_string();
    auto file = std::make_shared<File>();
    file->identity = readWhole(path);
    file->contentType = contentTypeOf(name);
    // Derived from the content alone, so unchanged files keep their tags, and clients their cached
    // copies, across restarts.
    file->tag = "\"" + toHex(Sha256::of(file->identity)).substr(0, 20) + "\"";
    file->immutable = hashedName(name);
    file->brotli = variantBeside(path, ".br");
    file->gzip = variantBeside(path, ".gz");
    if (file->gzip.empty() && compressible(extensionOf(name)) && file->identity.size() >= 256) {
      std::string packed = gzipOf(file->identity);
      // Kept only if it saves more than a tenth: 1000 bytes must pack to under 900.
      if (!packed.empty() && packed.size() < file->identity.size() * 9 / 10) file->gzip = std::move(packed);
    }
    files_.emplace(name, std::move(file));
  }
  if (leftOut > 0)
    std::fprintf(stderr, "web: %zu symbolic links that point outside %s left out\n", leftOut, base.c_str());
}

StaticFiles::~StaticFiles() = default;

// Returns false, with `res` untouched, only when the path is well formed but no such file is
// loaded; the caller may then answer otherwise. True means `res` is complete, errors included.
bool StaticFiles::serve(const HttpRequest& req, HttpResponse& res) const {
  const auto name = fileNameOf(req.path);
  if (!name) {
    refuse(res, 400, "bad path", "The path names no file.");
    return true;
  }
  const auto found = files_.find(*name);
  if (found == files_.end()) return false;
  if (req.method != "GET" && req.method != "HEAD") {
    res.headers.emplace_back("Allow", "GET, HEAD");
    refuse(res, 405, "method not allowed", "This path answers GET only.");
    return true;
  }
  const std::shared_ptr<const File>& file = found->second;

  // The representation: a byte range is always of the file itself; otherwise the smallest encoding
  // the client takes.
  const std::string_view rangeHeader = req.method == "GET" ? req.header("Range") : std::string_view{};
  const Accepted accepted = acceptedOf(req.header("Accept-Encoding"));
  const std::string* bytes = &file->identity;
  std::string tag = file->tag;
  const char* encoding = nullptr;
  if (rangeHeader.empty()) {
    if (accepted.brotli && !file->brotli.empty()) {
      bytes = &file->brotli;
      encoding = "br";
    }
    // Compared with the choice so far: gzip replaces brotli only when strictly smaller, and a .gz
    // larger than the file itself is never sent.
    if (accepted.gzip && !file->gzip.empty() && file->gzip.size() < bytes->size()) {
      bytes = &file->gzip;
      encoding = "gzip";
    }
  }
  // Each encoding needs its own tag because its bytes differ. The suffix goes before the closing
  // quote: "ab12" becomes "ab12-br".
  if (encoding) tag.insert(tag.size() - 1, encoding[0] == 'b' ? "-br" : "-gz");

  res.headers.emplace_back("ETag", tag);
  // A hashed name or a v= query parameter marks the address as versioned, so it may be cached for
  // a year. Others may be stored too, but must be revalidated by ETag before each use.
  res.headers.emplace_back("Cache-Control", file->immutable || req.query.rfind("v=", 0) == 0 ||
                                                    req.query.find("&v=") != std::string::npos
                                                ? "public, max-age=31536000, immutable"
                                                : "no-cache");
  // Sent even when the plain file goes out, so a shared cache does not hand one client's encoding
  // to another that cannot read it.
  if (!file->gzip.empty() || !file->brotli.empty()) res.headers.emplace_back("Vary", "Accept-Encoding");
  res.headers.emplace_back("X-Content-Type-Options", "nosniff");
  // After the caching headers, so that a 304 carries them too, and before any body is attached.
  if (matchesAny(req.header("If-None-Match"), tag)) {
    res.status = 304;
    return true;
  }
  res.contentType = file->contentType;
  // sharedBody is only a view into the file's string; this share keeps those bytes alive until the
  // response is done with them.
  res.keep = file;
  res.sharedBody = *bytes;
  if (encoding) {
    res.headers.emplace_back("Content-Encoding", encoding);
    return true;
  }
  res.headers.emplace_back("Accept-Ranges", "bytes");
  // A range of an older version of the file (If-Range) is no range of this one: the whole goes.
  if (rangeHeader.empty()) return true;
  // Must equal the plain file's tag exactly. A date in If-Range never does, so it also gets the
  // whole file.
  if (const auto ifRange = req.header("If-Range"); !ifRange.empty() && ifRange != file->tag) return true;
  const auto range = rangeOf(rangeHeader, bytes->size());
  if (!range) return true;
  if (range->first >= bytes->size()) {
    // The file view is dropped because the error text goes into `body` instead.
    res.keep.reset();
    res.sharedBody = {};
    res.headers.emplace_back("Content-Range", "bytes */" + std::to_string(bytes->size()));
    refuse(res, 416, "range not satisfiable", "The range lies outside the file.");
    return true;
  }
  res.status = 206;
  res.sharedBody = std::string_view(*bytes).substr(range->first, range->second);
  // Content-Range names the last byte inclusively: {900, 100} of 1000 gives "bytes 900-999/1000".
  res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                std::to_string(range->first + range->second - 1) + "/" +
                                                std::to_string(bytes->size()));
  return true;
}

}  // namespace service
