#pragma once
// The service's own diagnostic lines on stderr (not the request log): one write per line, so lines
// of several threads never interleave, and lines that repeat are limited. An outage makes every
// failing request report the same fault; past a few lines a kind is counted instead, and the count
// goes out with the next line of that kind once its window is over.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

class LogLimiter {
 public:
  using Sink = std::function<void(const std::string& line)>;
  using TimePoint = std::chrono::steady_clock::time_point;

  // At most `burst` lines of one kind per `window`; `sink` gets each line written (stderr if none).
  LogLimiter(std::size_t burst, std::chrono::milliseconds window, Sink sink = {});

  // `kind` groups lines that are the same fault (say "store error: busy"); `line` has no newline.
  void write(std::string_view kind, std::string_view line);
  // The same at a given time (tests).
  void writeAt(TimePoint now, std::string_view kind, std::string_view line);
  // Where lines go from now on (tests); an empty sink is stderr again.
  void setSink(Sink sink);

 private:
  struct Kind {
    TimePoint windowStart;
    std::size_t written = 0;
    std::size_t suppressed = 0;
  };

  const std::size_t burst_;
  const std::chrono::milliseconds window_;
  Sink sink_;
  std::mutex mutex_;
  std::unordered_map<std::string, Kind> kinds_;
};

// The process's limiter: 5 lines of a kind per 10 s, to stderr.
LogLimiter& serviceLog();

// A line of printable ASCII-safe text: newlines and control characters become spaces, trailing
// blanks go.
std::string oneLine(std::string_view text);

}  // namespace service
