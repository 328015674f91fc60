#pragma once
// Every fact about a screen in one place: its id, how it is made, the pictures it needs and the night
// background's page and look while it is shown. The screen flow reads nothing else.

#include "toolkit/ScreenNavigator.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ScreenAsset {
  std::string folder;    // relative to the installation folder, "" for none
  std::string baseName;  // what the screen flow records and frees by
  bool atlas = false;    // a picture and an XML descriptor of the same base name
};

struct ScreenInfo {
  std::string id;
  toolkit::ScreenFactory factory;
  // The pictures, in queueing order (they may depend on the chosen feature); unset for a screen that is
  // never a target of a screen change ("initial").
  std::function<std::vector<ScreenAsset>()> assets;
  int page = 0;             // background page
  std::optional<int> look;  // background look to switch to; unset keeps the current one
};

const std::vector<ScreenInfo>& screenTable();
// nullptr for an id outside the table.
const ScreenInfo* findScreen(const std::string& id);
