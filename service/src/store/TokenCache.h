#pragma once
// Valid access tokens held in memory, so that a reading needs no store call to check its token. It
// holds a bounded number (the least recently used go first) and only what a check needs: the
// digest, the expiry and when the store last confirmed the token. Expiry is checked on every use;
// a token the store no longer has (revoked, here or by another instance) is dropped when it is
// next confirmed. Sharded by digest, so io threads seldom wait for one another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "store/Store.h"

namespace service {

class TokenCache {
 public:
  struct Entry {
    std::int64_t expiresAt = 0;
    std::int64_t checkedAt = 0;  // when the store last said it holds the token
    bool rechecking = false;
  };

  explicit TokenCache(std::size_t capacity);

  std::optional<Entry> find(const TokenDigest& hash);
  void put(const TokenDigest& hash, std::int64_t expiresAt, std::int64_t checkedAt);
  void erase(const TokenDigest& hash);
  // Marks the entry as being confirmed again; false if it is gone or already being confirmed.
  bool beginRecheck(const TokenDigest& hash);
  void endRecheck(const TokenDigest& hash);
  std::size_t size();

 private:
  struct DigestHash {
    std::size_t operator()(const TokenDigest& d) const;
  };
  struct Shard {
    std::mutex mutex;
    std::list<std::pair<TokenDigest, Entry>> recent;  // most recently used first
    std::unordered_map<TokenDigest, std::list<std::pair<TokenDigest, Entry>>::iterator, DigestHash> index;
  };
  static constexpr std::size_t kShards = 16;
  Shard& shardOf(const TokenDigest& hash) { return shards_[hash[0] % kShards]; }

  std::size_t perShard_;
  std::array<Shard, kShards> shards_;
};

}  // namespace service
