// The core state: creation on the desktop and on a phone, the device identity, the profile store.

#include "ApiFixture.h"
#include "imei/Deviceimei.h"
#include "manager/DataManager.h"
#include "settings/BuildSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace apitest {
namespace {

// Counts what the profile reads, around the real stores.
class CountingStores final : public platform::KeyValueStores {
 public:
  // Keeps only a reference, so the wrapped stores must outlive this object.
  explicit CountingStores(platform::KeyValueStores& inner) : inner_(inner) {}
  std::unique_ptr<platform::KeyValueStore> open(const std::string& name) override {
    ++opens[name];
    // Each opened store adds to the same gets counter by reference, so this object must outlive
    // the stores it hands out.
    return std::make_unique<Store>(inner_.open(name), gets);
  }
  std::map<std::string, int> opens;
  int gets = 0;

 private:
  class Store final : public platform::KeyValueStore {
   public:
    Store(std::unique_ptr<platform::KeyValueStore> inner, int& gets)
        : inner_(std::move(inner)), gets_(gets) {}
    std::optional<platform::StoreValue> get(const std::string& key) const override {
      // Allowed in a const method because the constness covers the reference, not the integer it
      // refers to.
      ++gets_;
      return inner_->get(key);
    }
    std::optional<platform::StoreError> setAll(
        const std::vector<std::pair<std::string, platform::StoreValue>>& values) override {
      return inner_->setAll(values);
    }
    std::optional<platform::StoreError> remove(const std::string& key) override {
      return inner_->remove(key);
    }
    std::vector<std::string> keys() const override { return inner_->keys(); }

   private:
    std::unique_ptr<platform::KeyValueStore> inner_;
    int& gets_;
  };
  platform::KeyValueStores& inner_;
};

// A phone, local to these tests: its IMEI extension and its build-properties reader are scripted.
struct PhoneScript {
  bool extensionOpens = true;
  // A missing map stands for an extension whose answer is not a record.
  std::optional<std::map<std::string, std::string>> imeiResult =
      std::map<std::string, std::string>{{"imei", "35-1"}};
  bool extensionThrows = false;
  std::vector<std::string> openedIds;
  std::vector<std::string> calledFunctions;
  bool readerStarted = false;
  // Starts as true, so a test that finds false knows that start() was called with false.
  bool readerDebug = true;
  bool readerStopped = false;
  std::function<void(const std::map<std::string, std::string>&)> onParsed;
};

class FakePhone final : public platform::Device {
 public:
  // The script is held by reference: a test can change it after the phone is installed, and the
  // next call already sees the change.
  FakePhone(PhoneScript& script, platform::DeviceKind kind) : script_(script), kind_(kind) {}
  platform::DeviceKind kind() const override { return kind_; }
  std::unique_ptr<platform::ImeiExtension> openImeiExtension(const std::string& id) override {
    script_.openedIds.push_back(id);
    if (!script_.extensionOpens) return nullptr;
    return std::make_unique<Extension>(script_);
  }
  std::unique_ptr<platform::BuildPropertiesReader> buildPropertiesReader() override {
    return std::make_unique<Reader>(script_);
  }

 private:
  struct Extension final : platform::ImeiExtension {
    explicit Extension(PhoneScript& s) : script(s) {}
    std::optional<std::map<std::string, std::string>> call(const std::string& function) override {
      script.calledFunctions.push_back(function);
      if (script.extensionThrows) throw std::runtime_error("extension crashed");
      return script.imeiResult;
    }
    PhoneScript& script;
  };
  struct Reader final : platform::BuildPropertiesReader {
    explicit Reader(PhoneScript& s) : script(s) {}
    void start(bool debugOutput, std::function<void(const std::map<std::string, std::string>&)> cb) override {
      script.readerStarted = true;
      script.readerDebug = debugOutput;
      // The callback is only kept, not called, so the test decides when the properties arrive.
      script.onParsed = std::move(cb);
    }
    void stop() override { script.readerStopped = true; }
    PhoneScript& script;
  };
  PhoneScript& script_;
  platform::DeviceKind kind_;
};

// Shows the address a request prepared.
class ProbeAddress : public BaseAPI {
 public:
  // Never loaded; the constructor alone prepares the address.
  ProbeAddress() : BaseAPI("api/x", nullptr) {}
  std::string url() const { return request.url; }
};

class CoreStateTest : public ApiFixture {
 protected:
  // Installs a phone of the given kind in place of the desktop device, with a fresh core and extension.
  void usePhone(platform::DeviceKind kind) {
    // The core and the extension are dropped first because they were built on the previous device.
    // The next access to the core then runs against the phone.
    DataManager::resetForTesting();
    Deviceimei::resetForTesting();
    phone_ = std::make_unique<FakePhone>(script_, kind);
    // A copy of the installed set with only the device replaced; stores, HTTP and clock remain the
    // desktop's.
    platform::Services set = platform::services();
    set.device = phone_.get();
    platform::installServices(set);
  }
  void TearDown() override {
    // phone_ is a member, so it is still alive during these resets and until the base class
    // installs an empty set.
    DataManager::resetForTesting();
    Deviceimei::resetForTesting();
    ApiFixture::TearDown();
  }
  // Declared before phone_ and therefore destroyed after it, since the phone refers to the script.
  PhoneScript script_;
  std::unique_ptr<FakePhone> phone_;
};

TEST_F(CoreStateTest, DesktopCoreHasItsInstallationsIdentityAndNoModel) {
  DataManager& core = DataManager::core();
  EXPECT_TRUE(DataManager::DEBUG_ON_DESKTOP);
  EXPECT_EQ(core.IMEI, desktop().device().identity());
  EXPECT_EQ(core.IMEI.size(), 32u);
  // Gives a model that arrives late the chance to show up, so that the empty string below means
  // something.
  settle();
  EXPECT_EQ(core.MOBILE_MODEL, "");
  EXPECT_EQ(core.Target_MainScreen, std::nullopt);
  EXPECT_EQ(core.fid, 0);
  EXPECT_EQ(core.CurrentZodiacIndex, 0);
  EXPECT_EQ(core.CurrentAvailableClipIndex, 0);
  EXPECT_TRUE(core.AvailableClips.empty());
  EXPECT_EQ(core.CurrentMobileNumber, "");
  for (const std::string* s :
       {&core.CP_Stella1, &core.CP_Stella2, &core.CP_Text1, &core.CP_Text2, &core.CP_Text3})
    EXPECT_EQ(*s, "");
  EXPECT_EQ(DataManager::TOKEN, "");
  EXPECT_EQ(DataManager::VERSION, "");
  EXPECT_EQ(DataManager::FB_APP_ID, buildsettings::kFbAppId);
}

TEST_F(CoreStateTest, CoreIsCreatedOnceAndReadsTheProfileOnce) {
  CountingStores counting(desktop().stores());
  platform::Services set = platform::services();
  set.stores = &counting;
  platform::installServices(set);
  // The core from before would still be bound to the uncounted stores; after the reset, the first
  // core() call opens the counting ones.
  DataManager::resetForTesting();
  DataManager* first = &DataManager::core();
  DataManager* second = &DataManager::core();
  EXPECT_EQ(first, second);
  EXPECT_EQ(counting.opens["memberdata"], 1);
  // Eight reads in total for both core() calls, so the second one adds none.
  EXPECT_EQ(counting.gets, 8);
  // counting is a local: the core has to go, and the desktop's own set has to be back, before it
  // is destroyed.
  DataManager::resetForTesting();
  platform::installServices(desktop().services());
}

TEST_F(CoreStateTest, HostCanBeReplacedBeforeTheFirstRequest) {
  EXPECT_EQ(std::string(buildsettings::kHost).rfind("http://", 0), 0u);
  // Set before the probe is built, as the address is put together in the constructor. TearDown
  // puts the old value back.
  DataManager::HOST = "http://127.0.0.2:9";
  ProbeAddress probe;
  EXPECT_EQ(probe.url(), "http://127.0.0.2:9/api/x");
}

TEST_F(CoreStateTest, DeviceimeiCannotBeConstructedDirectly) {
  try {
    Deviceimei direct;
    // Reached only if the constructor did not throw; the test then fails here.
    FAIL() << "constructed";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Error! Class can't be instantiated");
  }
  // The accessor still works afterwards, and returns one object.
  EXPECT_EQ(&Deviceimei::deviceimei(), &Deviceimei::deviceimei());
}

TEST_F(CoreStateTest, PhoneCoreReadsTheImeiThroughTheExtension) {
  usePhone(platform::DeviceKind::Android);
  DataManager& core = DataManager::core();
  EXPECT_FALSE(DataManager::DEBUG_ON_DESKTOP);
  EXPECT_EQ(core.IMEI, "35-1");
  // Comparing whole lists also rules out a second opening; the same holds for the calls below.
  EXPECT_EQ(script_.openedIds, std::vector<std::string>{buildsettings::kImeiExtensionId});
  EXPECT_EQ(script_.calledFunctions, std::vector<std::string>{"getDeviceimei"});
}

TEST_F(CoreStateTest, ImeiIsEmptyWhenTheExtensionFails) {
  struct Case {
    const char* name;
    std::function<void(PhoneScript&)> setUp;
  };
  const Case cases[] = {
      {"cannot open", [](PhoneScript& s) { s.extensionOpens = false; }},
      {"not a record", [](PhoneScript& s) { s.imeiResult = std::nullopt; }},
      {"no imei in the record",
       [](PhoneScript& s) {
         s.imeiResult = std::map<std::string, std::string>{{"x", "1"}};
       }},
      {"throws", [](PhoneScript& s) { s.extensionThrows = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh script, so that the failure of one case does not carry over into the
    // next.
    script_ = PhoneScript{};
    c.setUp(script_);
    usePhone(platform::DeviceKind::IOS);
    // Even the exception thrown by the extension ends as an empty IMEI and does not leave core().
    EXPECT_EQ(DataManager::core().IMEI, "");
  }
}

TEST_F(CoreStateTest, DeviceinfoGivesTheRecordOrNone) {
  usePhone(platform::DeviceKind::Android);
  std::optional<DeviceStats> stats = Deviceimei::deviceimei().deviceinfo();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->imei(), "35-1");
  // Changed after the extension was opened: the next deviceinfo() must ask it again instead of
  // returning the earlier record.
  script_.imeiResult = std::nullopt;
  EXPECT_EQ(Deviceimei::deviceimei().deviceinfo(), std::nullopt);
  EXPECT_EQ(DeviceStats().imei(), "");
}

TEST_F(CoreStateTest, PhoneModelArrivesLater) {
  usePhone(platform::DeviceKind::Android);
  DataManager& core = DataManager::core();
  // Stops the test if no reader was started, because onParsed would then be empty and calling it
  // would throw.
  ASSERT_TRUE(script_.readerStarted);
  EXPECT_FALSE(script_.readerDebug);
  EXPECT_EQ(core.MOBILE_MODEL, "");
  // Delivered by hand, after the core was created with an empty model. Only ro.product.model ends
  // up in MOBILE_MODEL, and the reader is stopped once it has delivered.
  script_.onParsed({{"ro.product.model", "SM-G900"}, {"ro.product.brand", "x"}});
  EXPECT_TRUE(script_.readerStopped);
  EXPECT_EQ(core.MOBILE_MODEL, "SM-G900");
}

// The desktop reads its identity through the device's extension as a phone does (each installation
// has one of its own), but starts no model reader.
TEST_F(CoreStateTest, DesktopStartsNoModelReader) {
  // The fake device reports the desktop kind here, so the scripted "35-1" is expected and not the
  // installation's own identity.
  usePhone(platform::DeviceKind::Desktop);
  EXPECT_EQ(DataManager::core().IMEI, "35-1");
  EXPECT_TRUE(DataManager::DEBUG_ON_DESKTOP);
  EXPECT_FALSE(script_.readerStarted);
  EXPECT_EQ(script_.openedIds.size(), 1u);
}

TEST_F(CoreStateTest, ProfileLoadSkipsEmptyAndNoneValues) {
  // setAll returns an error or nothing, so a false result means the values were written.
  ASSERT_FALSE(openStore("memberdata")
                   ->setAll({{"memberid", std::string("m5")},
                             {"udid", std::string("")},
                             {"name", platform::StoreValue{}},
                             {"zodiaca", true}}));
  // New services on the same folder, so the profile has to come from what was stored there and not
  // from the earlier core.
  restart();
  CMemberData& profile = DataManager::core().MemberData;
  EXPECT_EQ(profile.memberid, "m5");
  // An empty string and a value of no type both leave the field as it was, which is empty.
  EXPECT_EQ(profile.udid, "");
  EXPECT_EQ(profile.name, "");
  // A stored boolean is turned into text: true becomes "true".
  EXPECT_EQ(profile.zodiaca, "true");
}

}  // namespace
}  // namespace apitest
