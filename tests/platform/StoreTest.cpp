/*
 * Runs the SQLite-backed key-value stores on real files in scratch folders. A typical test writes
 * through one SqliteKeyValueStores, lets it go out of scope, and then opens the same folder again,
 * so that what it checks comes from disk. Two parameterized suites add faults: options that make
 * SQLite refuse a write, and functions that damage the closed database file. Where a log line is
 * expected, the LogCapture is built before the stores, since opening them already logs. Write
 * calls return an optional error, so EXPECT_FALSE around set, setAll or remove means that the
 * write succeeded.
 */
#include "TestSupport.h"
#include "platform/desktop/SqliteKeyValueStores.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

namespace platform {
namespace {

using desktop::SqliteKeyValueStores;
using test::LogCapture;
using test::TempDir;

// Folds the outcomes of get() into one string, so a failed EXPECT_EQ shows which one occurred: the
// text itself, "<missing>" for an absent key, or "<not text>" for a key holding a bool or
// monostate.
std::string textOf(const KeyValueStore& store, const std::string& key) {
  auto v = store.get(key);
  if (!v) return "<missing>";
  if (const auto* s = std::get_if<std::string>(&*v)) return *s;
  return "<not text>";
}

// With the default offset the file is created or cut to nothing and then filled. With an offset of
// 0 or more the truncation is dropped, so the file must already exist and the bytes outside the
// written range stay: 4096 bytes at offset 4096 replace bytes 4096 to 8191 and leave the first
// 4096 alone.
void writeFile(const std::filesystem::path& path, const std::string& bytes, std::streamoff at = -1) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary |
                           (at < 0 ? std::ios::trunc : std::ios::openmode{}));
  if (at >= 0) f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SqliteStore, ValuesOfEveryKindSurviveReopening) {
  TempDir dir;
  const std::string thai = "1 มกราคม 2533";
  const std::string hostile = "x'); DROP TABLE kv; --";
  // The length is given because the constructor taking only a pointer would stop at the NUL and
  // keep just "a".
  const std::string withNul("a\0b", 3);
  {
    // The inner scope destroys the store and then its owner before the folder is opened again, so
    // the reads below cannot be answered from live objects.
    SqliteKeyValueStores stores(dir.path());
    auto store = stores.open("memberdata");
    EXPECT_FALSE(store->setAll({{"name", thai},
                                {"empty", std::string()},
                                {"hostile", hostile},
                                {"nul", withNul},
                                {"on", true},
                                {"off", false},
                                {"none", std::monostate{}}}));
  }
  SqliteKeyValueStores stores(dir.path());
  auto store = stores.open("memberdata");
  EXPECT_EQ(textOf(*store, "name"), thai);
  EXPECT_EQ(textOf(*store, "empty"), "");
  EXPECT_EQ(textOf(*store, "hostile"), hostile);
  EXPECT_EQ(textOf(*store, "nul"), withNul);
  EXPECT_EQ(store->get("on"), StoreValue(true));
  // A stored false has to come back as a value, distinct from a key that was never written.
  EXPECT_EQ(store->get("off"), StoreValue(false));
  // Monostate is a stored value too: get() returns a filled optional holding it, while the missing
  // key below gives an empty optional.
  EXPECT_EQ(store->get("none"), StoreValue(std::monostate{}));
  EXPECT_EQ(store->get("missing"), std::nullopt);
  // Keys come back sorted, not in the order of writing, which began with "name". A key whose value
  // is monostate is listed like the others.
  EXPECT_EQ(store->keys(),
            (std::vector<std::string>{"empty", "hostile", "name", "none", "nul", "off", "on"}));

  // A later write replaces the value and its kind.
  EXPECT_FALSE(store->set("on", std::string("yes")));
  EXPECT_FALSE(store->remove("name"));
  EXPECT_EQ(textOf(*store, "on"), "yes");
  EXPECT_EQ(store->get("name"), std::nullopt);
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
// regular file with st_mode 0100600 gives 0600. A path that cannot be read gives -1, which equals
// no expected mode, so a file that is not there fails the check.
int modeOf(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The profile is the user's alone: the folder 0700, the database and SQLite's journal 0600, whatever the
// umask, also for the world-readable files of an older installation.
TEST(SqliteStore, TheFolderAndItsFilesAreTheOwnersAlone) {
  // Under this umask a file created with 0666 ends up as 0644, so a result of 0600 must come from
  // the store's own doing. The destructor puts the old mask back even when an ASSERT leaves the
  // test early, since the umask belongs to the whole process.
  struct UmaskOf022 {
    mode_t saved = ::umask(022);
    ~UmaskOf022() { ::umask(saved); }
  } umask;
  TempDir dir;
  const auto old = dir.path() / "old";
  std::filesystem::create_directories(old);
  std::filesystem::permissions(old, std::filesystem::perms(0755));
  // SQLite takes an empty file for an empty database, so the store can open this one in place, and
  // an empty journal holds nothing to roll back.
  writeFile(old / "store.sqlite", "");
  writeFile(old / "store.sqlite-journal", "");
  std::filesystem::permissions(old / "store.sqlite", std::filesystem::perms(0644));
  std::filesystem::permissions(old / "store.sqlite-journal", std::filesystem::perms(0644));

  // The first folder lacks two levels and must be created; the second exists with the loose modes
  // set above and must be tightened.
  for (const auto& folder : {dir.path() / "new" / "soravahoro", old}) {
    SqliteKeyValueStores stores(folder);
    ASSERT_TRUE(stores.isOpen()) << folder;
    EXPECT_FALSE(stores.open("memberdata")->setAll({{"memberid", std::string("42")}}));
    EXPECT_EQ(modeOf(folder), 0700) << folder;
    EXPECT_EQ(modeOf(stores.databasePath()), 0600) << folder;

    // A journal, as SQLite makes one for every write.
    sqlite3* db = nullptr;
    // A second, plain connection holds a write transaction open, because in DELETE mode the
    // journal is on disk only while a transaction runs.
    ASSERT_EQ(sqlite3_open(stores.databasePath().c_str(), &db), SQLITE_OK);
    // BEGIN IMMEDIATE alone takes just the lock. The DELETE changes a page, which makes SQLite
    // write the journal; the row stored above gives it something to delete.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN IMMEDIATE; DELETE FROM kv", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(modeOf(folder / "store.sqlite-journal"), 0600) << folder;
    // Rolling back keeps the row and ends the transaction before the connection closes.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
}

// Both names share one database, so the same key is given a different value and kind under each
// name, and then removed under one of them only.
TEST(SqliteStore, StoreNamesDoNotSeeEachOthersKeys) {
  TempDir dir;
  SqliteKeyValueStores stores(dir.path());
  auto member = stores.open("memberdata");
  auto flag = stores.open("firstnotification");
  EXPECT_FALSE(member->set("notice", std::string("member's")));
  EXPECT_FALSE(flag->set("notice", true));
  EXPECT_EQ(textOf(*member, "notice"), "member's");
  EXPECT_EQ(flag->get("notice"), StoreValue(true));
  EXPECT_FALSE(member->remove("notice"));
  EXPECT_EQ(flag->get("notice"), StoreValue(true));
  EXPECT_TRUE(member->keys().empty());
  EXPECT_EQ(flag->keys(), std::vector<std::string>{"notice"});
}

// The label becomes the end of the test's name, so it may hold only letters, digits and
// underscores. The expected code is an SQLite result code.
struct RefusalCase {
  const char* label;
  SqliteKeyValueStores::Options options;
  int expectedCode;
};

// A page limit still lets the database open and be read, and refuses a write that needs more room.
// The test brings that about with a value of 512 KiB.
SqliteKeyValueStores::Options fullDisk() {
  SqliteKeyValueStores::Options o;
  o.maxPageCount = 1;  // no growth beyond the current size
  return o;
}

SqliteKeyValueStores::Options readOnly() {
  SqliteKeyValueStores::Options o;
  o.readOnly = true;
  return o;
}

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.label;
}

class RefusedWrite : public ::testing::TestWithParam<RefusalCase> {};

// Checks that setAll is all or nothing: a record is stored, a larger write over it is refused, and
// the old record must be seen both through the refusing store and after reopening with default
// options.
TEST_P(RefusedWrite, LeavesTheStoredRecordAsItWas) {
  TempDir dir;
  {
    // The first record is written with default options, as the options under test would refuse it.
    SqliteKeyValueStores stores(dir.path());
    ASSERT_FALSE(
        stores.open("memberdata")->setAll({{"memberid", std::string("42")}, {"name", std::string("old")}}));
  }
  {
    LogCapture log;
    SqliteKeyValueStores stores(dir.path(), GetParam().options);
    ASSERT_TRUE(stores.isOpen());
    auto store = stores.open("memberdata");
    // The small values come first, so they are written before the transaction fails.
    auto error = store->setAll({{"memberid", std::string("43")},
                                {"name", std::string("new")},
                                {"zodiaca", std::string(512 * 1024, 'z')}});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, GetParam().expectedCode);
    EXPECT_FALSE(error->message.empty());
    // Reading through the same store shows that the small values written before the failure were
    // taken back, not merely left uncommitted.
    EXPECT_EQ(textOf(*store, "memberid"), "42");
    EXPECT_EQ(textOf(*store, "name"), "old");
    EXPECT_EQ(store->get("zodiaca"), std::nullopt);
    EXPECT_TRUE(log.contains("write refused"));
  }
  SqliteKeyValueStores stores(dir.path());
  auto store = stores.open("memberdata");
  EXPECT_EQ(textOf(*store, "memberid"), "42");
  EXPECT_EQ(textOf(*store, "name"), "old");
  EXPECT_EQ(store->keys().size(), 2u);
  // The same file accepts a write under default options, so the refusal left no lock or open
  // transaction behind.
  EXPECT_FALSE(store->set("memberid", std::string("43")));
}

INSTANTIATE_TEST_SUITE_P(Store, RefusedWrite,
                         ::testing::Values(RefusalCase{"FullDisk", fullDisk(), SQLITE_FULL},
                                           RefusalCase{"ReadOnly", readOnly(), SQLITE_READONLY}),
                         [](const auto& p) { return std::string(p.param.label); });

// Damage of either kind: not a database at all, or a database whose pages are broken.
struct DamageCase {
  // The function is a plain pointer, so the lambdas below must not capture anything. It gets the
  // path of a database that no store has open.
  const char* label;
  void (*damage)(const std::filesystem::path& file);
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.label;
}

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

// Fills a database, damages it, and opens it twice. Each round must log the damage, move the file
// aside byte for byte and serve an empty, writable store in its place.
TEST_P(DamagedFile, IsSetAsideAndReportedAndAFreshOneServes) {
  TempDir dir;
  {
    SqliteKeyValueStores stores(dir.path());
    auto store = stores.open("memberdata");
    // 200 values of 100 characters come to 20,000 bytes before keys and overhead, so the file
    // reaches well past byte 8191, where the damage to its pages ends.
    for (int i = 0; i < 200; ++i) ASSERT_FALSE(store->set("key" + std::to_string(i), std::string(100, 'v')));
  }
  const std::filesystem::path file = dir.path() / "store.sqlite";
  GetParam().damage(file);
  // Read before the next open, which moves the file away; the copies set aside are compared with
  // these bytes.
  const std::string damagedBytes = readFile(file);

  // A second damage later gets the next free name; the first one set aside is kept.
  for (int round = 1; round <= 2; ++round) {
    {
      LogCapture log;
      SqliteKeyValueStores stores(dir.path());
      EXPECT_TRUE(stores.isOpen());
      EXPECT_TRUE(log.contains("damaged")) << "round " << round;
      auto store = stores.open("memberdata");
      EXPECT_TRUE(store->keys().empty());
      EXPECT_FALSE(store->set("memberid", std::string("7")));
      EXPECT_EQ(textOf(*store, "memberid"), "7");
    }
    // After round 2 both damaged-1 and damaged-2 must exist. Their contents are equal because the
    // same damaged bytes are put back each time.
    for (int n = 1; n <= round; ++n) {
      const auto aside = dir.path() / ("store.sqlite.damaged-" + std::to_string(n));
      ASSERT_TRUE(std::filesystem::exists(aside)) << aside;
      EXPECT_EQ(readFile(aside), damagedBytes);
    }
    // Written once the round's store has closed, this replaces the fresh database with the damaged
    // one, so that the next round meets damage again.
    writeFile(file, damagedBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, DamagedFile,
                         ::testing::Values(DamageCase{"NotADatabase",
                                                      [](const std::filesystem::path& f) {
                                                        // The bytes run 7, 138, 13 and so on (2 * 131 + 7 =
                                                        // 269, of which 13 remains). The first is not the
                                                        // "S" that opens an SQLite header, so the file fails
                                                        // as a database from its first byte.
                                                        std::string garbage(8192, '\0');
                                                        for (std::size_t i = 0; i < garbage.size(); ++i)
                                                          garbage[i] =
                                                              static_cast<char>((i * 131 + 7) & 0xff);
                                                        writeFile(f, garbage);
                                                      }},
                                           DamageCase{"MalformedPages",
                                                      [](const std::filesystem::path& f) {
                                                        // Keep the header page, break the table's pages.
                                                        writeFile(f, std::string(4096, '\xa5'), 4096);
                                                      }}),
                         [](const auto& p) { return std::string(p.param.label); });

// A regular file stands where the folder should be, so no database can be created inside it.
// open() still returns a usable store, so callers need no null check: reads find nothing and
// writes return an error.
TEST(SqliteStore, UnopenableFolderGivesEmptyStoresThatRefuseWrites) {
  TempDir dir;
  const auto notAFolder = dir.path() / "file";
  writeFile(notAFolder, "plain file");
  LogCapture log;
  SqliteKeyValueStores stores(notAFolder);
  EXPECT_FALSE(stores.isOpen());
  EXPECT_TRUE(log.contains("cannot open the store"));
  auto store = stores.open("memberdata");
  EXPECT_EQ(store->get("memberid"), std::nullopt);
  EXPECT_TRUE(store->keys().empty());
  auto error = store->set("memberid", std::string("1"));
  ASSERT_TRUE(error.has_value());
  // Which code comes back is left open; it only has to differ from 0, SQLite's code for success.
  EXPECT_NE(error->code, 0);
}

}  // namespace
}  // namespace platform
