#pragma once
// Answers that every client shares, kept as their bytes: a day's clip list and clip texts, the couple
// readings, the day's announcements, the banner's addresses. They depend on a few small numbers only
// (a reading, a day, a sign), so all clients asking for today's clips get the same bytes, written once
// instead of once per request. Bounded: past its capacity it starts again empty (what is asked for
// again comes back at once; old days' answers go).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace service {

class AnswerCache {
 public:
  using Body = std::shared_ptr<const std::string>;

  explicit AnswerCache(std::size_t capacity) : capacity_(capacity) {}

  // The answer under `key`, made by `make()` (its whole text) when it is not held. `make` may throw;
  // nothing is kept then.
  template <class Make>
  Body get(std::uint64_t key, Make&& make) {
    {
      std::shared_lock<std::shared_mutex> lock(mutex_);
      if (const auto it = answers_.find(key); it != answers_.end()) return it->second;
    }
    auto made = std::make_shared<const std::string>(std::forward<Make>(make)());
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (answers_.size() >= capacity_) answers_.clear();
    return answers_.emplace(key, std::move(made)).first->second;
  }

  std::size_t size() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return answers_.size();
  }

 private:
  std::size_t capacity_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint64_t, Body> answers_;
};

}  // namespace service
