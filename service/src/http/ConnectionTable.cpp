#include "http/ConnectionTable.h"

#include <algorithm>

namespace service {

bool Connection::enter(State from, State to) {
  std::uint64_t word = word_->load(std::memory_order_relaxed);
  for (;;) {
    if ((word & 3) != from) return false;
    if (word_->compare_exchange_weak(word, (word & ~std::uint64_t{3}) | to)) return true;
  }
}

void Connection::touch(std::int64_t now) {
  std::uint64_t word = word_->load(std::memory_order_relaxed);
  while (!word_->compare_exchange_weak(word, (static_cast<std::uint64_t>(now) << 2) | (word & 3))) {
  }
}

ConnectionTable::ConnectionTable(std::size_t maxTotal, std::size_t maxPerAddress)
    : maxTotal_(maxTotal < 1 ? 1 : maxTotal), maxPerAddress_(maxPerAddress < 1 ? 1 : maxPerAddress) {}

ConnectionTable::~ConnectionTable() = default;

template <class ForEach>
bool ConnectionTable::closeOldestIdleOf(ForEach forEach, std::size_t batch) {
  // A connection may wake between the search and the claim; then look again (a few times: each
  // round found some idle, and they cannot all keep waking).
  for (int round = 0; round < 4; ++round) {
    candidates_.clear();
    forEach([&](std::uint32_t slot) {
      const std::uint64_t w = word(slot).load(std::memory_order_relaxed);
      if ((w & 3) == Connection::kIdle) candidates_.emplace_back(w, slot);
    });
    if (candidates_.empty()) return false;
    // The time is in the high bits, so the smallest words are the ones idle the longest. Never more
    // than half of those idle: the others have only just been accepted or answered.
    batch = std::min(batch, std::max<std::size_t>(1, candidates_.size() / 2));
    if (batch < candidates_.size()) {
      std::nth_element(candidates_.begin(), candidates_.begin() + static_cast<std::ptrdiff_t>(batch),
                       candidates_.end());
      candidates_.resize(batch);
    }
    bool closed = false;
    for (const auto& [w, slot] : candidates_) {
      Connection* victim = slots_[slot].owner;
      if (!victim->enter(Connection::kIdle, Connection::kClosing)) continue;
      uncount(slot);
      victim->closeSoon();
      closed = true;
    }
    if (closed) return true;
  }
  return false;
}

bool ConnectionTable::closeOldestIdleOfAll() {
  // Slots that do not count (free, or closing) hold kClosing, so the words alone tell.
  return closeOldestIdleOf(
      [this](auto visit) {
        for (std::uint32_t i = 0; i < slots_.size(); ++i) visit(i);
      },
      std::max<std::size_t>(1, maxTotal_ / kBatchDivisor));
}

void ConnectionTable::uncount(std::uint32_t slot) {
  Slot& s = slots_[slot];
  auto& mine = *s.address;
  // Swap with the last of its address, keeping both places right.
  const std::uint32_t last = mine.back();
  mine[s.inAddress] = last;
  slots_[last].inAddress = s.inAddress;
  mine.pop_back();
  if (mine.empty()) byAddress_.erase(s.owner->key);
  s.address = nullptr;
  --count_;
}

bool ConnectionTable::admit(Connection& c, std::int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = byAddress_.find(c.key); it != byAddress_.end() && it->second.size() >= maxPerAddress_) {
    const auto& mine = it->second;
    if (!closeOldestIdleOf(
            [&mine](auto visit) {
              for (const std::uint32_t slot : mine) visit(slot);
            },
            std::max<std::size_t>(1, maxPerAddress_ / kBatchDivisor))) {
      return false;
    }
  }
  if (count_ >= maxTotal_ && !closeOldestIdleOfAll()) return false;
  std::uint32_t slot = 0;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    if (slot % kChunk == 0)
      words_.push_back(std::make_unique<std::array<std::atomic<std::uint64_t>, kChunk>>());
    slots_.emplace_back();
  }
  auto& mine = byAddress_[c.key];
  slots_[slot] = Slot{&c, &mine, static_cast<std::uint32_t>(mine.size())};
  mine.push_back(slot);
  word(slot).store(static_cast<std::uint64_t>(now) << 2 | Connection::kIdle);
  c.word_ = &word(slot);
  c.slot_ = slot;
  ++count_;
  return true;
}

std::size_t ConnectionTable::remove(Connection& c) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (c.word_ && slots_[c.slot_].owner == &c) {
    if (slots_[c.slot_].address) uncount(c.slot_);
    slots_[c.slot_].owner = nullptr;
    word(c.slot_).store(Connection::kClosing);  // never a candidate while free
    free_.push_back(c.slot_);
  }
  return count_;
}

bool ConnectionTable::closeOldestIdle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closeOldestIdleOfAll();
}

void ConnectionTable::drainAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Slot& s : slots_) {
    if (s.owner) s.owner->drainSoon();
  }
}

std::size_t ConnectionTable::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

}  // namespace service
