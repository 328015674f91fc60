/*
 * Runs HTTP requests and picture downloads without blocking, on one libcurl multi handle driven by
 * its owner's thread. A request is queued by start() or startPicture(), moves forward in pump(),
 * and its callback is run from there, failures at setup included. Downloaded picture bytes take a
 * second step: a worker thread decodes them, and a later pump() delivers the result. Until then an
 * id lives in transfers_ or, while decoding, in decoding_, and abort() looks in both.
 * waitForActivity() lets the owner sleep between pumps.
 */
#include "platform/desktop/CurlHttpClient.h"

#include "platform/PictureCodec.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace platform::desktop {

namespace {

// Global setup is shared by all clients in the process, so it runs once however many are built,
// even from several threads.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// CR or LF would end the header line and let a value add headers of its own; NUL would cut the C
// string short. The explicit length 3 is what makes the NUL part of the searched set.
bool isHeaderSafe(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Capital letters only: "PATCH" passes, while "get", an empty string or "GET /x" is refused, so
// nothing can spill into the rest of the request line.
bool isMethodToken(const std::string& method) {
  return !method.empty() &&
         std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// One request with everything libcurl points into while it runs: the body, the error buffer, the
// header list and this object itself. It therefore must not move or be copied, and is held by
// unique_ptr.
struct CurlHttpClient::Transfer {
  TransferId id = 0;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  bool inMulti = false;
  HttpRequest request;
  curl_slist* headers = nullptr;
  std::string received;
  std::size_t limit = 0;
  bool tooLarge = false;
  std::chrono::milliseconds deadline{0};
  std::chrono::steady_clock::time_point started;  // before libcurl's own clock starts
  std::string preError;                           // failed before it could start; reported at the next pump
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::function<void(const HttpOutcome&)> done;
  std::function<void(const PictureOutcome&)> pictureDone;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  // The order matters: the handle has to leave the multi stack before it is cleaned up, and the
  // header list must outlive the handle that refers to it.
  ~Transfer() {
    if (inMulti) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }

  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    // received never grows past limit, so the subtraction cannot wrap around, as adding n to the
    // size might. With a limit of 10 and 7 bytes received, a chunk of 3 is taken and one of 4 ends
    // the transfer.
    if (n > t->limit - t->received.size()) {
      t->tooLarge = true;
      return 0;  // anything but n ends the transfer at once
    }
    t->received.append(data, n);
    return n;
  }
};

// Decodes received pictures one after another on its own thread; a finished one wakes the client's wait.
struct CurlHttpClient::Decoder {
  CURLM* multi;
  std::mutex mutex;
  std::condition_variable wake, decoded;
  std::deque<std::pair<TransferId, std::string>> jobs;
  std::deque<std::pair<TransferId, PictureOutcome>> results;
  bool stop = false;
  // Declared last so that the mutex, the conditions and the queues exist before run() starts using
  // them.
  std::thread thread;

  explicit Decoder(CURLM* m) : multi(m), thread([this] { run(); }) {}
  // Waiting jobs are abandoned, but a picture already being decoded is finished first, so this can
  // block for that long.
  ~Decoder() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void add(TransferId id, std::string bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      jobs.emplace_back(id, std::move(bytes));
    }
    wake.notify_all();
  }
  // Cannot reach a picture being decoded at this moment; its result still arrives later, and
  // pump() discards it because the id is no longer in decoding_.
  void drop(TransferId id) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(jobs, [id](const auto& job) { return job.first == id; });
    std::erase_if(results, [id](const auto& result) { return result.first == id; });
  }
  std::deque<std::pair<TransferId, PictureOutcome>> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(results, {});
  }
  bool ready() {
    std::lock_guard<std::mutex> lock(mutex);
    return !results.empty();
  }
  void waitForResult(int maxMs) {
    std::unique_lock<std::mutex> lock(mutex);
    decoded.wait_for(lock, std::chrono::milliseconds(maxMs), [this] { return !results.empty(); });
  }

  void run() {
    for (;;) {
      std::pair<TransferId, std::string> job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return stop || !jobs.empty(); });
        if (stop) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      // Decoding runs without the lock, so add(), take() and ready() do not hold up the client's
      // thread for the length of a picture.
      PictureOutcome out;
      out.ok = decodePicture(job.second, out.bitmap, &out.error);
      job.second = std::string();  // the received bytes go before the next picture comes
      {
        std::lock_guard<std::mutex> lock(mutex);
        results.emplace_back(job.first, std::move(out));
      }
      decoded.notify_all();
      // The client may be sleeping in curl_multi_poll or on the decoded condition, so both are
      // signalled. This libcurl call is one that may be made from another thread.
      curl_multi_wakeup(multi);
    }
  }
};

CurlHttpClient::CurlHttpClient() : CurlHttpClient(Options{}) {}

CurlHttpClient::CurlHttpClient(Options options) : options_(std::move(options)) {
  initCurlOnce();
  // A failure here is not reported at once: add() finds the null handle and gives each transfer an
  // error instead.
  multi_ = curl_multi_init();
  // Used from this thread only, so without locks.
  share_ = curl_share_init();
  if (share_) curl_share_setopt(static_cast<CURLSH*>(share_), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

// Transfers go first, since their handles use both the multi and the share handle. The decoder's
// thread must have ended before the multi handle it wakes is cleaned up. Outstanding callbacks are
// dropped without being called.
CurlHttpClient::~CurlHttpClient() {
  transfers_.clear();
  decoder_.reset();  // joins; it wakes the multi handle
  decoding_.clear();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  if (share_) curl_share_cleanup(static_cast<CURLSH*>(share_));
}

TransferId CurlHttpClient::start(HttpRequest request, std::function<void(const HttpOutcome&)> done) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->done = std::move(done);
  // A zero or negative deadline in the request selects the default from the options.
  t->deadline = t->request.deadline > std::chrono::milliseconds::zero() ? t->request.deadline
                                                                        : options_.requestDeadline;
  return add(std::move(t));
}

TransferId CurlHttpClient::startPicture(std::string url, std::function<void(const PictureOutcome&)> done) {
  auto t = std::make_unique<Transfer>();
  t->request.url = std::move(url);
  t->request.method = "GET";
  t->pictureDone = std::move(done);
  t->deadline = options_.pictureDeadline;
  return add(std::move(t));
}

// Always returns a valid id. The transfer is registered before any check, and a failed check only
// sets preError, so the caller hears of it through the callback in pump(), after it knows the id.
TransferId CurlHttpClient::add(std::unique_ptr<Transfer> transfer) {
  Transfer& t = *transfer;
  t.id = nextId_++;
  t.started = std::chrono::steady_clock::now();
  t.multi = static_cast<CURLM*>(multi_);
  t.limit = options_.maxBodyBytes;
  const TransferId id = t.id;
  transfers_.emplace(id, std::move(transfer));

  const HttpRequest& r = t.request;
  if (!isMethodToken(r.method)) {
    t.preError = "unsupported method \"" + r.method + "\"";
    return id;
  }
  if (!isHeaderSafe(r.contentType) || std::any_of(r.headers.begin(), r.headers.end(), [](const auto& h) {
        return h.first.empty() || h.first.find(':') != std::string::npos || !isHeaderSafe(h.first) ||
               !isHeaderSafe(h.second);
      })) {
    t.preError = "malformed request header";
    return id;
  }
  t.easy = curl_easy_init();
  if (!t.multi || !t.easy) {
    t.preError = "cannot create a transfer";
    return id;
  }

  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onData);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  // Keeps libcurl from using signals for timeouts, which would be unsafe in a process with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
  if (share_) curl_easy_setopt(e, CURLOPT_SHARE, share_);
  if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
  // Addresses come from the service (banner picture): plain web protocols only, also after redirects.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  // Loopback hosts are contacted directly even when a proxy is configured in the environment.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  // Error statuses end the transfer without reading their body.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  // A declared length over the bound fails before any of the body is read; the write callback
  // catches the rest (chunked or compressed answers).
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
  // Together these end a transfer that stays below 1 byte per second for the stall time. The
  // minimum of 1 is needed because 0 would switch the check off; the same holds for the total
  // timeout below.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<std::chrono::seconds::rep>(1, options_.stallTimeout.count())));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, t.deadline.count())));

  if (r.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    // At most once: no connection that libcurl would send it again on.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (r.method == "POST")
      curl_easy_setopt(e, CURLOPT_POST, 1L);
    else
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    // libcurl keeps this pointer and does not copy the body, so request must stay unchanged until
    // the handle is gone. The option also implies POST; for other methods CUSTOMREQUEST replaces
    // just the verb.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
  }

  // No "Expect: 100-continue" round trip for larger bodies.
  t.headers = curl_slist_append(t.headers, "Expect:");
  if (!r.contentType.empty())
    t.headers = curl_slist_append(t.headers, ("Content-Type: " + r.contentType).c_str());
  for (const auto& [name, value] : r.headers)
    t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

  // Adding only queues the handle; nothing runs until pump().
  if (curl_multi_add_handle(t.multi, e) != CURLM_OK) {
    t.preError = "cannot queue the transfer";
    return id;
  }
  t.inMulti = true;
  return id;
}

// Destroying the transfer takes it off the multi stack, and its callback is not called. An unknown
// or already delivered id has no effect, so calling this from a callback is fine.
void CurlHttpClient::abort(TransferId id) {
  transfers_.erase(id);
  if (decoding_.erase(id) > 0 && decoder_) decoder_->drop(id);
}

void CurlHttpClient::pump() {
  if (transfers_.empty() && decoding_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  if (multi && !transfers_.empty()) curl_multi_perform(multi, &running);

  // Collect first, deliver after: a callback may abort or start transfers, or destroy this client.
  std::deque<std::pair<TransferId, PictureOutcome>> decoded;
  if (decoder_) decoded = decoder_->take();
  // Holds ids rather than pointers, because a callback may abort a transfer that is still further
  // down this list.
  std::vector<std::pair<TransferId, int>> finished;
  for (const auto& [id, t] : transfers_)
    if (!t->preError.empty()) finished.emplace_back(id, CURLE_OK);
  if (multi) {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t) finished.emplace_back(t->id, static_cast<int>(msg->data.result));
    }
  }

  // Expires when the client is destroyed. It is tested after each callback, before any member is
  // touched again.
  std::weak_ptr<void> alive = alive_;
  for (const auto& [id, code] : finished) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;  // aborted by an earlier callback
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);  // gone before its callback runs
    finish(std::move(t), code);
    if (alive.expired()) return;
  }
  for (auto& [id, picture] : decoded) {
    auto it = decoding_.find(id);
    if (it == decoding_.end()) continue;  // aborted meanwhile
    auto done = std::move(it->second);
    decoding_.erase(it);
    if (done) done(picture);
    if (alive.expired()) return;
  }
}

// Turns the end of a transfer into an outcome and consumes the transfer. The tests run from
// specific to general: a write stopped by onData() reaches here as a plain write error, so
// tooLarge has to be checked before the code.
void CurlHttpClient::finish(std::unique_ptr<Transfer> t, int curlCode) {
  HttpOutcome out;
  long status = 0;
  if (t->easy) curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  out.status = static_cast<int>(status);
  const auto code = static_cast<CURLcode>(curlCode);
  if (!t->preError.empty()) {
    out.error = t->preError;
  } else if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    out.error = "answer larger than " + std::to_string(options_.maxBodyBytes) + " bytes";
  } else if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && status >= 400)) {
    out.error = "HTTP status " + std::to_string(status);
  } else if (code != CURLE_OK) {
    out.error = t->errorBuffer[0] ? std::string(t->errorBuffer) : std::string(curl_easy_strerror(code));
    // libcurl counts whole milliseconds and may end a transfer up to one early.
    if (code == CURLE_OPERATION_TIMEDOUT &&
        std::chrono::steady_clock::now() - t->started + std::chrono::milliseconds(2) >= t->deadline)
      out.error = "no complete answer within the deadline of " + std::to_string(t->deadline.count()) +
                  " ms (" + out.error + ")";
  } else {
    out.delivered = true;
    out.body = std::move(t->received);
  }

  // Moved to locals because the callback may destroy this client; nothing after the call may use a
  // member.
  auto done = std::move(t->done);
  auto pictureDone = std::move(t->pictureDone);
  const TransferId id = t->id;
  t.reset();  // the handle leaves the multi stack before any callback runs
  if (pictureDone && out.delivered) {
    // Decoded off this thread; delivered by a later pump().
    if (!decoder_) decoder_ = std::make_unique<Decoder>(static_cast<CURLM*>(multi_));
    decoding_.emplace(id, std::move(pictureDone));
    decoder_->add(id, std::move(out.body));
  } else if (pictureDone) {
    PictureOutcome picture;
    picture.error = out.error;
    pictureDone(picture);
  } else if (done) {
    done(out);
  }
}

// Sleeps for at most maxMs, and returns at once when something can be delivered or nothing is in
// progress. It delivers nothing itself; pump() has to follow. A negative maxMs counts as 0.
void CurlHttpClient::waitForActivity(int maxMs) {
  bool anyRunning = false;
  for (const auto& [id, t] : transfers_) {
    if (!t->preError.empty()) return;  // deliverable at once
    anyRunning = anyRunning || t->inMulti;
  }
  if (decoder_ && decoder_->ready()) return;
  if (anyRunning && multi_) {
    // A decoded picture wakes it too.
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, std::max(0, maxMs), nullptr);
  } else if (!decoding_.empty() && decoder_) {
    // With no transfer running only the decoder can bring news. The wait tests the result queue
    // under its lock, so a picture finished since the ready() check above is not missed.
    decoder_->waitForResult(std::max(0, maxMs));
  }
}

}  // namespace platform::desktop
