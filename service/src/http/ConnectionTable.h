#pragma once
// The open connections, counted per client address and in all, so that one client (or many) cannot
// take every descriptor and starve the others. When a limit is reached the connections that have
// been idle the longest make room (up to a hundredth of the limit at once); connections that are reading or
// answering a request are never closed for another. Only admission and release take the lock; a request
// changes a connection's state with one atomic operation on its word in the table (state and the time it last
// began an answer, side by side with the others', so that finding the oldest idle one reads little memory).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace service {

class ConnectionTable;

// One connection as the table sees it. Its own io thread moves it between the states; another
// thread may move it from Idle to Closing only (the table, making room), and nothing leaves Closing.
class Connection {
 public:
  enum State : std::uint64_t { kIdle = 0, kReading = 1, kBusy = 2, kClosing = 3 };

  // From any thread, with the table's lock held: close on the connection's own io thread.
  virtual void closeSoon() = 0;
  // From any thread, with the table's lock held: the server is stopping; finish what is in flight.
  virtual void drainSoon() = 0;

  // Only once admitted to the table:
  // Moves from `from` to `to`; false if the connection was chosen to close meanwhile.
  bool enter(State from, State to);
  State state() const { return static_cast<State>(word_->load(std::memory_order_relaxed) & 3); }
  // When it last began an answer: the one idle the longest closes first.
  void touch(std::int64_t now);

  // The address it counts against: an IPv4 address, or the /64 of an IPv6 one (one client has a whole
  // /64 to pick from).
  std::string key;

 protected:
  Connection() = default;
  virtual ~Connection() = default;

 private:
  friend class ConnectionTable;
  std::atomic<std::uint64_t>* word_ = nullptr;  // (time << 2) | state
  std::uint32_t slot_ = 0;
};

class ConnectionTable {
 public:
  ConnectionTable(std::size_t maxTotal, std::size_t maxPerAddress);
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // Counts `c` in as idle since `now`, closing the oldest idle connection of its address, and then of
  // all, if a limit is reached; false (and `c` not counted) if there is no room and nothing idle to
  // make it.
  bool admit(Connection& c, std::int64_t now);
  // Takes `c` out; call from its destructor before anything of it is gone. Returns the number left.
  std::size_t remove(Connection& c);
  // Closes the connection idle the longest (out of descriptors); false if none is idle.
  bool closeOldestIdle();
  // drainSoon() on every connection.
  void drainAll();
  std::size_t size() const;

 private:
  static constexpr std::size_t kChunk = 4096;
  // At a limit a hundredth of it (at least one, at most half of those idle) is closed at once, the
  // ones idle the longest, so that a stream of newcomers does not search all connections for each.
  static constexpr std::size_t kBatchDivisor = 100;
  // A slot stays its connection's until the connection is gone, also after it stopped counting
  // (closed to make room), so that its word is never another's while it still runs.
  struct Slot {
    Connection* owner = nullptr;
    std::vector<std::uint32_t>* address = nullptr;  // its address's counted slots, while it counts
    std::uint32_t inAddress = 0;                    // its place there
  };
  std::atomic<std::uint64_t>& word(std::uint32_t slot) { return (*words_[slot / kChunk])[slot % kChunk]; }
  // Closes the `batch` idle the longest of those `forEach` visits (fewer if fewer are idle), which
  // then no longer count; false if none is idle.
  template <class ForEach>
  bool closeOldestIdleOf(ForEach forEach, std::size_t batch);
  bool closeOldestIdleOfAll();
  // It no longer counts against its address or the whole.
  void uncount(std::uint32_t slot);

  const std::size_t maxTotal_;
  const std::size_t maxPerAddress_;
  mutable std::mutex mutex_;
  // Words in chunks that never move: a connection keeps a pointer to its own.
  std::vector<std::unique_ptr<std::array<std::atomic<std::uint64_t>, kChunk>>> words_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t count_ = 0;  // connections that count
  std::unordered_map<std::string, std::vector<std::uint32_t>> byAddress_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> candidates_;  // kept for its room
};

}  // namespace service
