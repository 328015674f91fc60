/*
 * Issues random tokens to devices, checks them and clears out expired ones, with an asynchronous
 * store behind a cache in memory. Token and secret texts are hashed before they reach the store,
 * and later checks work on the digest alone: cachedTokenState first, then lookupToken when it
 * answers Unknown. Asynchronous store calls carry a callback wrapped by counted(), so running_
 * tells how many may still touch this object. mutex_ guards running_ and stopping_, and changed_
 * signals both the purge thread and whoever waits for the callbacks to end.
 */
#include "store/Accounts.h"

#include <charconv>
#include <future>

#include "common/Log.h"
#include "common/SecureRandom.h"

namespace service {
namespace {

constexpr int kPurgeBatch = 10000;

// The whole text must be one positive decimal number: "42" gives 42, while "", "42x", "+42", "0",
// "-5" and a value beyond 64 bits give nullopt. issueToken then sends no claimed member instead of
// failing.
std::optional<std::int64_t> parseMemberId(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

// Upper-case digits are refused: the digest is taken over the text itself, so "AB" and "ab" would
// be two different secrets.
bool isSecretText(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Accounts::Accounts(Store& store, const Clock& clock, AccountsConfig config)
    : store_(store), clock_(clock), config_(config), cache_(config.tokenCacheSize) {
  // Started in the body, once every member the thread uses has been constructed.
  if (config_.purgeInterval.count() > 0) purger_ = std::thread([this] { purgeLoop(); });
}

Accounts::~Accounts() {
  shutdown();
}

void Accounts::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Before the join: the purge thread may be blocked in purgeExpiredNow() on a store call, and
  // ending that call lets it go.
  store_.shutdown();
  if (purger_.joinable()) purger_.join();
  waitIdle();
}

void Accounts::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return running_ == 0; });
}

// Counts a callback until it has run and let go of what it holds, or until it is dropped unrun (a
// store that refused the call before taking it).
class Accounts::Ticket {
 public:
  explicit Ticket(Accounts& accounts) : accounts_(accounts) {
    std::lock_guard<std::mutex> lock(accounts_.mutex_);
    ++accounts_.running_;
  }
  ~Ticket() {
    std::lock_guard<std::mutex> lock(accounts_.mutex_);
    --accounts_.running_;
    // Notified under the lock, so a waiter cannot see running_ at 0 and let the object be
    // destroyed while this call still uses changed_.
    accounts_.changed_.notify_all();
  }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;

 private:
  Accounts& accounts_;
};

template <class T>
Done<T> Accounts::counted(Done<T> done) {
  // The ticket is taken here, before the store gets the callback, so a call that completes at once
  // is counted too.
  return [ticket = std::make_shared<Ticket>(*this), done = std::move(done)](
             T value, std::exception_ptr error) mutable {
    auto call = std::move(done);
    call(std::move(value), error);
    call = nullptr;  // what it holds (a connection's reply) goes before shutdown() may return
    ticket.reset();
  };
}

void Accounts::issueToken(std::string_view memberIdText, std::string udid, std::string_view secretText,
                          Deadline deadline, Done<IssuedAccess> done) {
  IssuedAccess access;
  std::string secret(secretText);
  if (!isSecretText(secret)) {
    secret = newTokenText();
    access.newSecret = secret;
  }
  access.token = newTokenText();
  NewToken t;
  t.hash = Sha256::of(access.token);
  t.claimedMember = parseMemberId(memberIdText);
  t.udid = std::move(udid);
  t.secret = Sha256::of(secret);
  t.now = clock_.nowSeconds();
  t.expiresAt = t.now + config_.tokenLifetimeSeconds;
  // The new token takes one place itself: with 8 per device 7 others may stay, with 1 or less
  // none.
  t.keepOthers = std::max(0, config_.tokensPerDevice - 1);
  // Copied out because t is moved into the same call that builds the callback.
  const TokenDigest hash = t.hash;
  const std::int64_t now = t.now, expiresAt = t.expiresAt;
  store_.insertToken(
      std::move(t), deadline,
      counted<IssuedToken>([this, hash, now, expiresAt, access = std::move(access), done = std::move(done)](
                               IssuedToken issued, std::exception_ptr error) mutable {
        if (error) return done({}, error);
        // Dropped at once, or the cache would go on answering Valid for them until their next
        // recheck.
        for (const auto& revoked : issued.revoked) cache_.erase(revoked);
        cache_.put(hash, expiresAt, now);
        access.memberId = issued.memberId;
        done(std::move(access), nullptr);
      }));
}

TokenState Accounts::cachedTokenState(const Sha256::Digest& hash) {
  const auto entry = cache_.find(hash);
  if (!entry) return TokenState::Unknown;
  const std::int64_t now = clock_.nowSeconds();
  // The second of expiry already counts as expired.
  if (entry->expiresAt <= now) return TokenState::Expired;
  if (now - entry->checkedAt >= config_.tokenRecheckSeconds && cache_.beginRecheck(hash)) {
    // Answered from memory meanwhile; a token the store no longer holds goes from the cache.
    store_.findToken(hash, store_.deadlineFromNow(),
                     counted<std::optional<TokenRecord>>(
                         [this, hash, now](std::optional<TokenRecord> found, std::exception_ptr error) {
                           // A store failure says nothing about the token, so its entry stays
                           // cached.
                           if (error) return cache_.endRecheck(hash);
                           if (!found || found->expiresAt <= now) return cache_.erase(hash);
                           cache_.put(hash, found->expiresAt, now);
                         }));
  }
  return TokenState::Valid;
}

// Unknown with an error means the store failed; Unknown without one means it holds no such token.
void Accounts::lookupToken(const Sha256::Digest& hash, Deadline deadline, Done<TokenState> done) {
  store_.findToken(
      hash, deadline,
      counted<std::optional<TokenRecord>>(
          [this, hash, done = std::move(done)](std::optional<TokenRecord> found, std::exception_ptr error) {
            if (error) return done(TokenState::Unknown, error);
            if (!found) return done(TokenState::Unknown, nullptr);
            // Read after the store has answered, so a token that ran out during the wait is
            // Expired.
            const std::int64_t now = clock_.nowSeconds();
            if (found->expiresAt <= now) return done(TokenState::Expired, nullptr);
            cache_.put(hash, found->expiresAt, now);
            done(TokenState::Valid, nullptr);
          }));
}

void Accounts::registerMember(const Sha256::Digest& token, MemberRecord record, Deadline deadline,
                              Done<std::int64_t> done) {
  store_.saveMember(token, std::move(record), clock_.nowSeconds(), deadline, counted(std::move(done)));
}

void Accounts::setBirthplace(const Sha256::Digest& token, std::string birthplace, Deadline deadline,
                             Done<std::optional<std::string>> done) {
  store_.setBirthplace(token, std::move(birthplace), clock_.nowSeconds(), deadline, counted(std::move(done)));
}

// Blocks on each batch, so it must not run on a thread the store needs for its callbacks. 25000
// expired tokens take batches of 10000, 10000 and 5000; a full batch always leads to another call.
// An error is rethrown by get().
std::int64_t Accounts::purgeExpiredNow() {
  std::int64_t total = 0;
  for (;;) {
    auto promise = std::make_shared<std::promise<std::int64_t>>();
    auto result = promise->get_future();
    store_.purgeTokens(clock_.nowSeconds(), kPurgeBatch, store_.deadlineFromNow(),
                       counted<std::int64_t>([promise](std::int64_t n, std::exception_ptr error) {
                         if (error) {
                           promise->set_exception(error);
                         } else {
                           promise->set_value(n);
                         }
                       }));
    const std::int64_t n = result.get();
    total += n;
    if (n < kPurgeBatch) return total;
  }
}

void Accounts::purgeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    changed_.wait_for(lock, config_.purgeInterval, [this] { return stopping_; });
    if (stopping_) return;
    // Released because counted() locks mutex_ for its ticket, and this thread would otherwise
    // block itself.
    lock.unlock();
    try {
      purgeExpiredNow();
    } catch (const std::exception& e) {
      serviceLog().write("purge", std::string("purging expired tokens failed: ") + e.what());
    }
    lock.lock();
  }
}

std::optional<MemberRecord> Accounts::member(std::int64_t memberId) {
  return store_.member(memberId);
}

std::int64_t Accounts::memberCount() {
  return store_.memberCount();
}

}  // namespace service
