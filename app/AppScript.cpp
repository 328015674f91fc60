#include "AppScript.h"

#include "SoravaHoro.h"
#include "SoravaHoroMain.h"
#include "manager/DataManager.h"
#include "manager/TextSizeSetting.h"
#include "platform/Services.h"
#include "toolkit/ScreenNavigator.h"

#include <string>

namespace {

std::string trimmed(std::string_view rest) {
  std::string s(rest);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
  return s;
}

}  // namespace

void addAppScript(SoravaHoro& app, engine::ScriptPlayer& player) {
  engine::Engine& engine = app.engine();
  engine.setScreenProbe([&app] {
    engine::ScreenState state;
    if (SoravaHoroMain* root = app.main(); root && root->navigator()) {
      state.id = root->navigator()->activeScreenId();
      state.transitioning = root->navigator()->isTransitionActive();
    }
    return state;
  });
  // Reaches any screen by id, as a "changescreen" from the shown screen would (screens no button leads to).
  player.addCommand("changescreen", [&app](std::string_view rest) -> std::string {
    const std::string id = trimmed(rest);
    SoravaHoroMain* root = app.main();
    if (id.empty()) return "error changescreen: needs a screen id";
    if (!root || !root->started()) return "error changescreen: the app has not started";
    root->onNextScreen(id);
    return "ok changescreen " + id;
  });
  // The user opening a shown notification, as the device reports it: "opennotification ID".
  player.addCommand("opennotification", [](std::string_view rest) -> std::string {
    const std::string id = trimmed(rest);
    platform::Notifications* notifications = platform::services().notifications;
    if (id.empty() || !notifications) return "error opennotification: needs an id and notifications";
    notifications->opened(id);
    return "ok opennotification " + id;
  });
  // The clip player, which no screen of the flow opens: "playvdo NAME" and "stopvdo".
  player.addCommand("playvdo", [](std::string_view rest) -> std::string {
    const std::string name = trimmed(rest);
    DataManager::core().PlayVDO(name);
    return "ok playvdo " + name;
  });
  // The large-text setting, as the hub's switch sets it: "largetext on|off".
  player.addCommand("largetext", [](std::string_view rest) -> std::string {
    const std::string value = trimmed(rest);
    if (value != "on" && value != "off") return "error largetext: on or off";
    if (auto error = TextSizeSetting::setLargeText(value == "on"))
      return "error largetext: " + error->message;
    return "ok largetext " + value;
  });
  player.addCommand("stopvdo", [](std::string_view) -> std::string {
    DataManager::core().StopVDO();
    return "ok stopvdo";
  });
}
