#pragma once
// Key-value stores in one SQLite database per application (<dataDir>/store.sqlite), one table keyed by
// (store name, key). Every write is one transaction with synchronous=FULL, so a write that returns
// without an error is on the disk, and a refused one leaves the stored record as it was.

#include "platform/KeyValueStore.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::desktop {

class SqliteDatabase;

class SqliteKeyValueStores final : public KeyValueStores {
 public:
  struct Options {
    std::string fileName = "store.sqlite";
    // Opens the database read-only, as a write-protected file would be (refused writes in tests, where
    // root ignores file modes).
    bool readOnly = false;
    // Forbids the database to grow beyond this many pages (never below its current size): a full disk.
    std::optional<int> maxPageCount;
  };

  explicit SqliteKeyValueStores(std::filesystem::path dataDir);
  SqliteKeyValueStores(std::filesystem::path dataDir, Options options);
  ~SqliteKeyValueStores() override;

  // Stores stay usable after this object is gone; they share the connection.
  std::unique_ptr<KeyValueStore> open(const std::string& name) override;

  const std::filesystem::path& databasePath() const { return path_; }
  // false when the database could not be opened at all (then every store is empty and refuses writes).
  bool isOpen() const;

 private:
  std::filesystem::path path_;
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace platform::desktop
