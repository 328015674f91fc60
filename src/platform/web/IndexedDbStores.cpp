/*
 * Holds each store's content in memory as a Record, shared by the stores opened under one name,
 * and writes it out whole as a JSON object. A write changes the visible content at once and leaves
 * a copy in pendingWrites() under a token. When the browser answers, sh_store_written() finds that
 * copy and makes it the committed content, or, after a failure with no other write outstanding,
 * puts the committed content back.
 */
#include "platform/web/IndexedDbStores.h"

#include "core/Log.h"
#include "platform/web/WebSystem.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

namespace platform::web {

using nlohmann::json;
using Values = std::map<std::string, StoreValue>;

struct IndexedDbStores::Record {
  std::string name;
  Values current;    // as the app sees it
  Values committed;  // as last written through
  int pending = 0;   // writes IndexedDB has not answered yet
};

namespace {

// Writes waiting for IndexedDB's answer: the record and what was written.
struct PendingWrite {
  // Weak, so an unanswered write does not keep a record alive; if the record is gone, the answer
  // is dropped.
  std::weak_ptr<IndexedDbStores::Record> record;
  Values values;
};
std::map<int, PendingWrite>& pendingWrites() {
  static std::map<int, PendingWrite> p;
  return p;
}

json toJson(const Values& values) {
  json j = json::object();
  for (const auto& [key, value] : values) {
    if (const auto* text = std::get_if<std::string>(&value))
      j[key] = *text;
    else if (const auto* flag = std::get_if<bool>(&value))
      j[key] = *flag;
    else
      j[key] = nullptr;
  }
  return j;
}

// The stored record; a damaged one is set aside under "<name>.damaged" and the store starts empty.
Values readRecord(const std::string& name) {
  const std::string text = takeJsString(sh_store_record(name.c_str()));
  Values out;
  if (text.empty()) return out;
  try {
    const json j = json::parse(text);
    if (!j.is_object()) throw std::runtime_error("not an object");
    for (const auto& [key, value] : j.items()) {
      if (value.is_string())
        out[key] = value.get<std::string>();
      else if (value.is_boolean())
        out[key] = value.get<bool>();
      else if (value.is_null())
        out[key] = std::monostate{};
      else
        throw std::runtime_error("the value of \"" + key + "\" is neither text, a flag nor none");
    }
  } catch (const std::exception& e) {
    core::debugLog("stores: the record of \"" + name + "\" is damaged (" + e.what() + "); set aside as \"" +
                   name + ".damaged\", the store starts empty");
    // nextToken() does not give 0, so the answer to this write matches no pending entry and is
    // ignored. The damaged text is wrapped as a JSON string because it may not parse by itself.
    sh_store_write(0, (name + ".damaged").c_str(), json(text).dump().c_str());
    // Drops what was read before the bad entry: {"a": "x", "b": 5} stores a, throws at b and ends
    // empty.
    out.clear();
  }
  return out;
}

class IndexedDbStore final : public KeyValueStore {
 public:
  IndexedDbStore(std::shared_ptr<IndexedDbStores::Record> record, bool available)
      : record_(std::move(record)), available_(available) {}

  std::optional<StoreValue> get(const std::string& key) const override {
    auto it = record_->current.find(key);
    if (it == record_->current.end()) return std::nullopt;
    return it->second;
  }

  std::optional<StoreError> setAll(const std::vector<std::pair<std::string, StoreValue>>& values) override {
    if (!available_) return unavailable();
    // Works on a copy, so a refused write leaves current as it was. A key given twice keeps its
    // last value.
    Values next = record_->current;
    for (const auto& [key, value] : values) next[key] = value;
    return write(std::move(next));
  }

  std::optional<StoreError> remove(const std::string& key) override {
    if (!available_) return unavailable();
    // Removing an absent key succeeds without a write.
    if (!record_->current.count(key)) return std::nullopt;
    Values next = record_->current;
    next.erase(key);
    return write(std::move(next));
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : record_->current) out.push_back(key);
    return out;
  }

 private:
  static StoreError unavailable() { return {"this browser keeps no data for the page (no IndexedDB)", 0}; }

  std::optional<StoreError> write(Values next) {
    std::string text;
    // Serialising comes first because it can fail, and up to here nothing has been registered or
    // changed.
    try {
      text = toJson(next).dump();
    } catch (const std::exception& e) {  // text that is not UTF-8
      return StoreError{std::string("cannot store the values: ") + e.what(), 0};
    }
    const int token = nextToken();
    // Registered before the script is called, so that the answer finds its token. This copies
    // next, which is moved into current just below, so the copy has to come first.
    pendingWrites()[token] = PendingWrite{record_, next};
    ++record_->pending;
    record_->current = std::move(next);
    sh_store_write(token, record_->name.c_str(), text.c_str());
    return std::nullopt;
  }

  std::shared_ptr<IndexedDbStores::Record> record_;
  bool available_;
};

}  // namespace

IndexedDbStores::IndexedDbStores() : available_(sh_store_available() != 0) {
  if (!available_) core::debugLog("stores: no IndexedDB in this browser: nothing is kept");
}

IndexedDbStores::~IndexedDbStores() = default;

std::unique_ptr<KeyValueStore> IndexedDbStores::open(const std::string& name) {
  std::shared_ptr<Record>& r = records_[name];
  if (!r) {
    r = std::make_shared<Record>();
    r->name = name;
    // Both start equal, so a failed first write goes back to what was read here. Without IndexedDB
    // both stay empty.
    if (available_) r->committed = r->current = readRecord(name);
  }
  return std::make_unique<IndexedDbStore>(r, available_);
}

}  // namespace platform::web

// Say committed is A and writes of B and C are out. If B fails, pending drops to 1 and current
// stays C. If C then succeeds, committed becomes C; if it fails too, pending reaches 0 and current
// returns to A.
extern "C" EMSCRIPTEN_KEEPALIVE void sh_store_written(int token, int ok, const char* error) {
  auto& all = platform::web::pendingWrites();
  auto it = all.find(token);
  if (it == all.end()) return;
  platform::web::PendingWrite w = std::move(it->second);
  all.erase(it);
  auto record = w.record.lock();
  if (!record) return;
  --record->pending;
  if (ok) {
    record->committed = std::move(w.values);
    return;
  }
  core::debugLog("stores: a write of \"" + record->name + "\" was not kept: " + (error ? error : "") +
                 (record->pending == 0 ? "; the store holds what was last written through" : ""));
  // A later write still on its way carries the whole record again.
  if (record->pending == 0) record->current = record->committed;
}
