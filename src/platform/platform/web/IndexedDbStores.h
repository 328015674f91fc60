#pragma once
// Key-value stores in the browser's IndexedDB (database "soravahoro", one record per store: its whole
// content as JSON text). The page reads every record before the app starts, so reads are synchronous;
// each write is one IndexedDB transaction of the store's whole record, with strict durability, so it
// lands whole or not at all and survives a reload and a closed tab.
//
// IndexedDB answers later than the write returns: a write is refused at once only when IndexedDB is not
// there at all (a browser that keeps no data for the page). A write that fails afterwards (the disk or
// the quota full) is logged, and the store goes back to what was last written through, which is what
// the device holds.

#include "platform/KeyValueStore.h"

#include <map>
#include <memory>
#include <string>

namespace platform::web {

class IndexedDbStores final : public KeyValueStores {
 public:
  IndexedDbStores();
  ~IndexedDbStores() override;

  // Stores of one name share their content.
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;
  // false when the browser gave no IndexedDB (every store is then empty and refuses writes).
  bool available() const { return available_; }

  struct Record;

 private:
  bool available_;
  std::map<std::string, std::shared_ptr<Record>> records_;
};

}  // namespace platform::web
