#pragma once
// How often one client address may have a token issued: a bucket of `burst` requests per address,
// refilled at `perSecond`. IPv6 addresses count by their /64, which one client usually holds whole.
// The addresses kept are bounded; past the bound, full buckets (idle addresses) are forgotten first.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace service {

class AddressRateLimit {
 public:
  // perSecond <= 0: no limit.
  AddressRateLimit(double perSecond, double burst, std::size_t maxAddresses = 100000);

  // True if a request from `address` may go ahead at `nowSeconds`; counts it.
  bool allow(std::string_view address, std::int64_t nowSeconds);
  // Whole seconds until the next request from `address` would go ahead.
  std::int64_t retryAfter(std::string_view address, std::int64_t nowSeconds);

  // The part of an address that is counted.
  static std::string key(std::string_view address);

 private:
  struct Bucket {
    double tokens = 0;
    std::int64_t at = 0;
  };
  Bucket& refilled(const std::string& key, std::int64_t now);

  const double perSecond_;
  const double burst_;
  const std::size_t maxAddresses_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace service
