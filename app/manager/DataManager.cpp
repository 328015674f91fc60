#include "manager/DataManager.h"

#include "core/Log.h"
#include "imei/Deviceimei.h"
#include "platform/Services.h"

#include <chrono>
#include <exception>

namespace {

constexpr const char* kModelProperty = "ro.product.model";

std::unique_ptr<DataManager>& instance() {
  static std::unique_ptr<DataManager> object;
  return object;
}

ClipPlayback*& installedPlayer() {
  static ClipPlayback* player = nullptr;
  return player;
}

bool onPhone() {
  const platform::Device* device = platform::services().device;
  if (!device) return false;
  const platform::DeviceKind kind = device->kind();
  return kind == platform::DeviceKind::Android || kind == platform::DeviceKind::IOS;
}

}  // namespace

DataManager& DataManager::core() {
  std::unique_ptr<DataManager>& object = instance();
  if (!object) object.reset(new DataManager());
  return *object;
}

void DataManager::resetForTesting() {
  instance().reset();
  installedPlayer() = nullptr;  // the test's own
  TOKEN.clear();
  VERSION = std::string();
  DEBUG_ON_DESKTOP = false;
}

// MemberData loads itself from the store as a member, before this body runs.
DataManager::DataManager() {
  if (!onPhone()) DEBUG_ON_DESKTOP = true;
  readImei();
  startModelReader();
  // The clip video player's local stream connection.
  if (platform::Video* video = platform::services().video; video && !video->connected()) video->connect();
  followPlayer();
}

DataManager::~DataManager() {
  if (propertiesReader_) propertiesReader_->stop();
}

void DataManager::setClipPlayer(ClipPlayback* player) {
  installedPlayer() = player;
  if (instance()) instance()->followPlayer();
}

ClipPlayback* DataManager::clipPlayer() {
  return installedPlayer();
}

void DataManager::followPlayer() {
  playerStop_.reset();
  if (ClipPlayback* player = installedPlayer())
    playerStop_ = core::Subscription(*player, ClipPlayback::kStopEvent,
                                     [this](core::Event&) { dispatchEventWith(kStopEvent); });
}

void DataManager::PlayVDO(const std::string& name) {
  if (ClipPlayback* player = installedPlayer())
    player->PlayVDO(name);
  else
    core::debugLog("DataManager: no clip player");
}

void DataManager::StopVDO() {
  if (ClipPlayback* player = installedPlayer()) player->StopVDO();
}

// Through the device's identity extension on the desktop too: each installation has an identifier of
// its own there, where one fixed text would make every desktop the same device to the service.
void DataManager::readImei() {
  try {
    if (std::optional<DeviceStats> stats = Deviceimei::deviceimei().deviceinfo()) IMEI = stats->imei();
  } catch (const std::exception& e) {
    core::debugLog(std::string("DataManager: the device identity could not be read: ") + e.what());
    IMEI.clear();
  }
}

void DataManager::startModelReader() {
  if (DEBUG_ON_DESKTOP) return;
  platform::Device* device = platform::services().device;
  if (!device) return;
  propertiesReader_ = device->buildPropertiesReader();
  if (!propertiesReader_) return;
  propertiesReader_->start(false, [this](const std::map<std::string, std::string>& properties) {
    // The reader stays alive until the core goes; only stop listening here.
    propertiesReader_->stop();
    auto it = properties.find(kModelProperty);
    if (it != properties.end()) MOBILE_MODEL = it->second;
  });
}

std::optional<DateTime> DataManager::memberBirthDate() const {
  const std::string id = MemberData.memberid.value_or("");
  // The silent registration's date and name stand for no one.
  if (id.empty() || id == "0" || MemberData.name.value_or("") == "skip register") return std::nullopt;
  return FormatTime::parseThaiDate(MemberData.dateofbirth.value_or(""));
}

std::optional<int> DataManager::memberSign(int reading) const {
  const std::optional<DateTime> birth = memberBirthDate();
  if (!birth) return std::nullopt;
  if (reading == 1) return ((birth->year - 1984) % 12 + 12) % 12;  // 1984 was a Rat year
  if (reading == 2 || reading == 3) {
    namespace chr = std::chrono;
    const chr::year_month_day date{chr::year{birth->year}, chr::month{static_cast<unsigned>(birth->month)},
                                   chr::day{static_cast<unsigned>(birth->day)}};
    return static_cast<int>(chr::weekday{chr::sys_days{date}}.c_encoding());  // 0 = Sunday
  }
  return std::nullopt;
}
