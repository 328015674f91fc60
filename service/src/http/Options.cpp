/*
 * Turns the command line into an Options value, and supplies the usage text and the default
 * database path. parseOptions walks the arguments once, checks each value as it meets it and stops
 * at the first error, leaving the reason in error. Rules that involve two options are checked
 * after the loop, when both are known whatever their order. Numbers pass through parseLong;
 * isWildcard and isPublicAddress judge addresses by their text alone, without a name lookup.
 */
#include "http/Options.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>

namespace service {
namespace {

// Reads a decimal number within [lo, hi], both ends included, or gives nullopt. from_chars skips
// no spaces and takes no plus sign, so " 80" and "+80" are refused.
std::optional<long> parseLong(const std::string& text, long lo, long hi) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters: "80x" parses as 80 but stops before the x. A number
  // too large for long shows up in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    return std::nullopt;
  }
  return value;
}

// 0.0.0.0, ::, 0 and the like: every address of the machine.
bool isWildcard(const std::string& address) {
  addrinfo hints{};
  // AI_NUMERICHOST keeps getaddrinfo from asking a name server: a host name simply fails and
  // counts as no wildcard.
  hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // Parsing through getaddrinfo instead of comparing strings catches the different spellings of
  // the same address, such as a bare 0 for the IPv4 wildcard. On failure there is no list to free.
  if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0) return false;
  bool wildcard = false;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      wildcard |= reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_ANY);
    } else if (a->ai_family == AF_INET6) {
      const in6_addr& six = reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
      wildcard |= IN6_IS_ADDR_UNSPECIFIED(&six) != 0;
    }
  }
  // The list belongs to this function and must be freed once the loop is done with its entries.
  freeaddrinfo(found);
  return wildcard;
}

}  // namespace

// Tests length and characters, not whether the host exists or the port is a number. Characters
// such as "/", "?", "#" and "@" are refused because they would end or change the authority part of
// a URL.
bool isPublicAddress(const std::string& text) {
  if (text.empty() || text.size() > 255) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

// Plain text, not tied to the parser: a new option, default or range has to be changed here by
// hand as well.
std::string usageText() {
  return "usage: soravahoro-service [options]\n"
         "  --port N                 port to listen on (default 8711; 0 picks a free one)\n"
         "  --bind ADDR              address to listen on (default 127.0.0.1)\n"
         "  --db PATH                SQLite file, created on first start\n"
         "                           (default $XDG_DATA_HOME/soravahoro-service/service.db)\n"
         "  --version V              application version to report (default 110)\n"
         "  --threads N              io threads that serve every connection (default 8)\n"
         "  --public-address H[:P]   host and port the banner's addresses point at\n"
         "                           (default the listening address; needed with a --bind\n"
         "                           of every address such as 0.0.0.0 or ::)\n"
         "  --web DIR                serve the browser app's files in DIR beside /api/\n"
         "  --tls-cert FILE          PEM certificate chain: serve HTTPS (needs --tls-key)\n"
         "  --tls-key FILE           PEM private key of --tls-cert\n"
         "  --idle-timeout S         seconds a kept-alive connection may wait idle (default 60)\n"
         "  --header-timeout S       seconds to receive a request's header (default 10)\n"
         "  --body-timeout S         seconds to receive a request's body (default 10)\n"
         "  --drain-timeout S        on SIGTERM, seconds requests in flight may take to finish\n"
         "                           (default 10)\n"
         "  --max-connections N      connections open at once (default 20000, at most what the\n"
         "                           descriptor limit allows); the one idle longest makes room\n"
         "  --max-connections-per-address N\n"
         "                           connections from one client address, or IPv6 /64\n"
         "                           (default 1000; behind a load balancer, raise it)\n"
         "  --zodiac-boundary B      chinese-new-year (default) or january-1\n"
         "  --token-days N           lifetime of access tokens in days (default 30)\n"
         "  --token-rate N           tokens a second for one client address, after a burst of\n"
         "                           100 (default 10; 0: no limit)\n"
         "  --quiet                  no per-request log lines\n"
         "  --help                   this text\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  // Starts from the defaults of ServerConfig, so an option not given keeps its default. When an
  // option is repeated, the later value overwrites the earlier one.
  Options out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    // Splits "--port=80" into the flag "--port" and the value "80". The split is at the first "=",
    // so a value may contain more of them, as in "--db=/tmp/a=b".
    if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    // Fetches the value of the current option: the part after "=" if there was one, even if empty,
    // else the next argument. In the second case it moves i on, so the loop does not read the
    // value as an option; call it once per option. The next argument is taken even when it begins
    // with "--".
    const auto take = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      error = flag + " needs a value";
      return std::nullopt;
    };
    // Parsing goes on after this, so a later bad option or a failed check below still ends in an
    // error rather than in help.
    if (flag == "--help" || flag == "-h") {
      out.help = true;
    } else if (flag == "--quiet") {
      out.server.logRequests = false;
    } else if (flag == "--port") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto n = parseLong(*v, 0, 65535);
      // The comma operator sets error first and then yields nullopt as the return value; the other
      // range checks use the same form.
      if (!n) return error = "--port must be 0 to 65535", std::nullopt;
      out.server.port = static_cast<int>(*n);
    } else if (flag == "--bind") {
      const auto v = take();
      if (!v) return std::nullopt;
      if (v->empty()) return error = "--bind needs an address", std::nullopt;
      out.server.bindAddress = *v;
    } else if (flag == "--db") {
      const auto v = take();
      if (!v) return std::nullopt;
      if (v->empty()) return error = "--db needs a path", std::nullopt;
      out.databasePath = *v;
    } else if (flag == "--version") {
      const auto v = take();
      if (!v) return std::nullopt;
      out.server.version = *v;
    } else if (flag == "--threads") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto n = parseLong(*v, 1, 256);
      if (!n) return error = "--threads must be 1 to 256", std::nullopt;
      out.server.threads = static_cast<int>(*n);
    } else if (flag == "--public-address") {
      const auto v = take();
      if (!v) return std::nullopt;
      // Refused here, at the start, because the text is later put as it is into the addresses of
      // the banner answer.
      if (!isPublicAddress(*v)) return error = "--public-address must be host or host:port", std::nullopt;
      out.server.publicAddress = *v;
    } else if (flag == "--web") {
      const auto v = take();
      if (!v) return std::nullopt;
      if (v->empty()) return error = "--web needs a folder", std::nullopt;
      out.server.webRoot = *v;
    } else if (flag == "--tls-cert" || flag == "--tls-key") {
      const auto v = take();
      if (!v) return std::nullopt;
      // The message uses flag, which by now has lost any "=value" part, so it names the option
      // that was given.
      if (v->empty()) return error = flag + " needs a file", std::nullopt;
      (flag == "--tls-cert" ? out.server.certificateFile : out.server.privateKeyFile) = *v;
    } else if (flag == "--idle-timeout" || flag == "--header-timeout" || flag == "--body-timeout") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto n = parseLong(*v, 1, 3600);
      if (!n) return error = flag + " must be 1 to 3600 seconds", std::nullopt;
      // The option is in seconds and the configuration in milliseconds: 60 becomes 60000. The
      // upper limit of 3600 keeps the product small.
      const std::chrono::milliseconds ms{*n * 1000};
      if (flag == "--idle-timeout") out.server.idleTimeout = ms;
      if (flag == "--header-timeout") out.server.headerTimeout = ms;
      if (flag == "--body-timeout") out.server.bodyTimeout = ms;
    } else if (flag == "--drain-timeout") {
      const auto v = take();
      if (!v) return std::nullopt;
      // Zero is allowed here, unlike for the other timeouts, whose lowest value is 1.
      const auto n = parseLong(*v, 0, 3600);
      if (!n) return error = "--drain-timeout must be 0 to 3600 seconds", std::nullopt;
      out.server.drainTimeout = std::chrono::milliseconds{*n * 1000};
    } else if (flag == "--max-connections" || flag == "--max-connections-per-address") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto n = parseLong(*v, 1, 10000000);
      if (!n) return error = flag + " must be 1 to 10000000", std::nullopt;
      (flag == "--max-connections" ? out.server.maxConnections : out.server.maxConnectionsPerAddress) =
          static_cast<std::size_t>(*n);
    } else if (flag == "--zodiac-boundary") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto b = parseZodiacBoundary(*v);
      if (!b) return error = "--zodiac-boundary must be chinese-new-year or january-1", std::nullopt;
      out.server.zodiacBoundary = *b;
    } else if (flag == "--token-days") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto n = parseLong(*v, 1, 3650);
      if (!n) return error = "--token-days must be 1 to 3650", std::nullopt;
      // Days to seconds: 30 days become 2592000.
      out.server.tokenLifetimeSeconds = *n * 86400;
    } else if (flag == "--token-rate") {
      const auto v = take();
      if (!v) return std::nullopt;
      const auto n = parseLong(*v, 0, 1000000);
      if (!n) return error = "--token-rate must be 0 to 1000000", std::nullopt;
      // Zero is passed on as a rate of 0, which AddressRateLimit takes as no limit.
      out.server.tokensPerSecondPerAddress = static_cast<double>(*n);
      // The burst is ten seconds' worth of tokens but at least 100: a rate of 10 gives 100, a rate
      // of 50 gives 500.
      out.server.tokenBurstPerAddress = static_cast<int>(std::max<long>(100, *n * 10));
    } else {
      error = "unknown option " + flag;
      return std::nullopt;
    }
  }
  // The banner's addresses are built from the public address; the listening one would be no place a
  // remote client can reach.
  if (out.server.publicAddress.empty() && isWildcard(out.server.bindAddress)) {
    error = "--bind " + out.server.bindAddress +
            " listens on every address, and the banner's addresses would point at none a client can "
            "reach: give --public-address HOST[:PORT] too (the address clients reach, e.g. the load "
            "balancer's)";
    return std::nullopt;
  }
  // The two sides differ exactly when one file is given without the other. Both empty means no TLS
  // files, both set a complete pair.
  if (out.server.certificateFile.empty() != out.server.privateKeyFile.empty()) {
    error = "--tls-cert and --tls-key go together";
    return std::nullopt;
  }
  return out;
}

std::string defaultDatabasePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // A relative XDG_DATA_HOME is passed over, as the XDG rules ask, and so is an empty one; HOME is
  // then tried.
  if (xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    // An empty result tells the caller that no default place is known.
    return {};
  }
  return base + "/soravahoro-service/service.db";
}

}  // namespace service
