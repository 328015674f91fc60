/*
 * Keeps a token bucket per client address and says whether a request may go ahead. allow and
 * retryAfter take the lock and let refilled bring the bucket up to date; just allow takes a token
 * out. The caller passes the time in, in whole seconds.
 */
#include "http/RateLimit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>

namespace service {

// A burst below 1 is raised to 1, because a request needs a whole token and a smaller bucket could
// never hold one.
AddressRateLimit::AddressRateLimit(double perSecond, double burst, std::size_t maxAddresses)
    : perSecond_(perSecond),
      burst_(std::max(1.0, burst)),
      maxAddresses_(std::max<std::size_t>(1, maxAddresses)) {}

std::string AddressRateLimit::key(std::string_view address) {
  const std::string text(address);
  in6_addr v6{};
  if (text.find(':') != std::string::npos && inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    // An IPv4 address in IPv6 form is counted under its plain IPv4 text, so both forms share one
    // bucket.
    const bool mappedV4 = IN6_IS_ADDR_V4MAPPED(&v6);
    if (!mappedV4) {
      std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
      char out[INET6_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET6, &v6, out, sizeof out)) return std::string(out) + "/64";
    } else {
      char out[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, v6.s6_addr + 12, out, sizeof out)) return out;
    }
  }
  return text;
}

AddressRateLimit::Bucket& AddressRateLimit::refilled(const std::string& k, std::int64_t now) {
  auto it = buckets_.find(k);
  if (it == buckets_.end()) {
    if (buckets_.size() >= maxAddresses_) {
      std::erase_if(buckets_, [&](const auto& entry) {
        const Bucket& b = entry.second;
        return b.tokens + static_cast<double>(now - b.at) * perSecond_ >= burst_;
      });
      // If no bucket was full, all are dropped: the map stays bounded, and each address starts
      // again with a full burst.
      if (buckets_.size() >= maxAddresses_) buckets_.clear();
    }
    it = buckets_.emplace(k, Bucket{burst_, now}).first;
  }
  Bucket& b = it->second;
  // A clock that steps back changes nothing.
  if (now > b.at) {
    b.tokens = std::min(burst_, b.tokens + static_cast<double>(now - b.at) * perSecond_);
    b.at = now;
  }
  return b;
}

bool AddressRateLimit::allow(std::string_view address, std::int64_t nowSeconds) {
  if (perSecond_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  Bucket& b = refilled(key(address), nowSeconds);
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

std::int64_t AddressRateLimit::retryAfter(std::string_view address, std::int64_t nowSeconds) {
  if (perSecond_ <= 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const Bucket& b = refilled(key(address), nowSeconds);
  if (b.tokens >= 1.0) return 0;
  // With 0.5 tokens and 0.1 a second this gives 5.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1.0 - b.tokens) / perSecond_)));
}

}  // namespace service
