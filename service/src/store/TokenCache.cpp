/*
 * Keeps recently used tokens in shards that each have a lock of their own. In a shard, a list
 * holds the entries in order of use and a map finds an entry's list node by digest; both change
 * under the same lock, so they always hold the same digests. Expiry is not tested here: find also
 * returns an expired entry, and its caller must compare the times.
 */
#include "store/TokenCache.h"

#include <algorithm>
#include <cstring>

namespace service {

std::size_t TokenCache::DigestHash::operator()(const TokenDigest& d) const {
  // The digest is uniformly random already; skip the byte that picks the shard.
  std::size_t h = 0;
  // Copied byte by byte, as the address after the first byte need not be aligned for a size_t.
  std::memcpy(&h, d.data() + 1, sizeof h);
  return h;
}

// The division rounds down: a capacity of 100 gives 6 per shard, 96 in all. The minimum of 1 means
// that a capacity below 16 can still hold 16.
TokenCache::TokenCache(std::size_t capacity) : perShard_(std::max<std::size_t>(1, capacity / kShards)) {}

std::optional<TokenCache::Entry> TokenCache::find(const TokenDigest& hash) {
  Shard& s = shardOf(hash);
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.index.find(hash);
  if (it == s.index.end()) return std::nullopt;
  // Splicing relinks the node without moving it, so the iterator in the index stays valid.
  s.recent.splice(s.recent.begin(), s.recent, it->second);
  return it->second->second;
}

void TokenCache::put(const TokenDigest& hash, std::int64_t expiresAt, std::int64_t checkedAt) {
  Shard& s = shardOf(hash);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (const auto it = s.index.find(hash); it != s.index.end()) {
    // Also clears the recheck mark, so a put that confirms the token needs no endRecheck.
    it->second->second = Entry{expiresAt, checkedAt, false};
    s.recent.splice(s.recent.begin(), s.recent, it->second);
    return;
  }
  s.recent.emplace_front(hash, Entry{expiresAt, checkedAt, false});
  s.index.emplace(hash, s.recent.begin());
  if (s.recent.size() > perShard_) {
    // The index goes first, since its key is read from the node that pop_back destroys.
    s.index.erase(s.recent.back().first);
    s.recent.pop_back();
  }
}

void TokenCache::erase(const TokenDigest& hash) {
  Shard& s = shardOf(hash);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (const auto it = s.index.find(hash); it != s.index.end()) {
    s.recent.erase(it->second);
    s.index.erase(it);
  }
}

bool TokenCache::beginRecheck(const TokenDigest& hash) {
  Shard& s = shardOf(hash);
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.index.find(hash);
  // Test and mark happen under one lock, so of several threads asking at once only one gets true.
  if (it == s.index.end() || it->second->second.rechecking) return false;
  it->second->second.rechecking = true;
  return true;
}

void TokenCache::endRecheck(const TokenDigest& hash) {
  Shard& s = shardOf(hash);
  std::lock_guard<std::mutex> lock(s.mutex);
  if (const auto it = s.index.find(hash); it != s.index.end()) it->second->second.rechecking = false;
}

// Locks one shard at a time, so under concurrent changes the sum may match no single moment.
std::size_t TokenCache::size() {
  std::size_t n = 0;
  for (auto& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mutex);
    n += s.recent.size();
  }
  return n;
}

}  // namespace service
