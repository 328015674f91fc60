/*
 * Limits repeated diagnostic lines by keeping, per kind, a window start and counts of lines
 * written and suppressed. write adds the steady clock's time and passes the line to writeAt, which
 * updates the counts and copies the sink under the mutex, then calls the sink after releasing it,
 * so a slow sink does not hold up other threads' counting.
 */
#include "common/Log.h"

#include <unistd.h>

namespace service {
namespace {

void writeStderr(const std::string& line) {
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

// Far more kinds than the service has faults: past this a flood of distinct texts only resets the counts.
constexpr std::size_t kMaxKinds = 1024;

}  // namespace

LogLimiter::LogLimiter(std::size_t burst, std::chrono::milliseconds window, Sink sink)
    : burst_(burst), window_(window), sink_(sink ? std::move(sink) : Sink(writeStderr)) {}

void LogLimiter::setSink(Sink sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = sink ? std::move(sink) : Sink(writeStderr);
}

void LogLimiter::write(std::string_view kind, std::string_view line) {
  writeAt(std::chrono::steady_clock::now(), kind, line);
}

void LogLimiter::writeAt(TimePoint now, std::string_view kind, std::string_view line) {
  std::string out;
  Sink sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
    if (kinds_.size() >= kMaxKinds && kinds_.find(std::string(kind)) == kinds_.end()) kinds_.clear();
    auto [it, fresh] = kinds_.try_emplace(std::string(kind));
    Kind& k = it->second;
    if (fresh || now - k.windowStart >= window_) {
      // Saved before the reset below wipes it. With burst 5, twelve lines in one window leave 7
      // suppressed, and the next line after the window ends with "(7 more like it not shown)".
      const std::size_t missed = k.suppressed;
      k = Kind{now, 0, 0};
      out.assign(line);
      if (missed > 0) out += " (" + std::to_string(missed) + " more like it not shown)";
    } else if (k.written >= burst_) {
      ++k.suppressed;
      return;
    } else {
      out.assign(line);
    }
    ++k.written;
  }
  out.push_back('\n');
  sink(out);
}

LogLimiter& serviceLog() {
  static LogLimiter log(5, std::chrono::seconds(10));
  return log;
}

std::string oneLine(std::string_view text) {
  std::string out(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\r')) out.pop_back();
  for (char& c : out) {
    // The cast matters where char is signed: UTF-8 bytes above 0x7f would compare as negative and
    // be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

}  // namespace service
